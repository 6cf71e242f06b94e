// The module's class factories, reached through its DllGetClassObject export
// as COM reaches them, and the unload rule they keep.
#include "counted_object.h"
#include "loaded_module.h"

#include <dshow.h>
#include <ocidl.h>
#include <wrl/client.h>

#include <initguid.h>
#include "ZeloFilter.h"
#include "page_uids.h"

using Microsoft::WRL::ComPtr;

namespace {

struct ModuleClass {
    const CLSID* clsid;
    const IID* iid;  // an interface the class answers, to tell which class was built
    const char* name;
};

const ModuleClass kClasses[] = {
    {&CLSID_ZeloRenderer, &IID_IBaseFilter, "renderer"},
    {&CLSID_RendererSettingsPage, &IID_IPropertyPage, "settings page"},
    {&CLSID_FilterAboutPage, &IID_IPropertyPage, "About page"},
};

// {0F6C7B45-5E1B-4C4E-9D2E-8B0C2A3D4E5F}: a class the module does not serve.
const CLSID CLSID_NotInModule = {0x0f6c7b45, 0x5e1b, 0x4c4e, {0x9d, 0x2e, 0x8b, 0x0c, 0x2a, 0x3d, 0x4e, 0x5f}};

using com_test::CountingOuter;

class ModuleClassFactory : public LoadedModule {
protected:
    ComPtr<IClassFactory> Factory(REFCLSID clsid) {
        ComPtr<IClassFactory> pFactory;
        EXPECT_EQ(S_OK, GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(pFactory.GetAddressOf())));
        return pFactory;
    }
};

TEST_F(ModuleClassFactory, EachClassThroughIClassFactoryAndIUnknown) {
    for (const ModuleClass& cls : kClasses) {
        SCOPED_TRACE(cls.name);
        for (const IID* iid : {&IID_IClassFactory, &IID_IUnknown}) {
            ComPtr<IUnknown> pObject;
            ASSERT_EQ(S_OK, GetClassObject(*cls.clsid, *iid, reinterpret_cast<void**>(pObject.GetAddressOf())));
            ASSERT_NE(nullptr, pObject);
            ComPtr<IClassFactory> pFactory;
            ASSERT_EQ(S_OK, pObject.As(&pFactory));

            ComPtr<IUnknown> pInstance;
            ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IUnknown,
                                                     reinterpret_cast<void**>(pInstance.GetAddressOf())));
            ComPtr<IUnknown> pFace;
            EXPECT_EQ(S_OK, pInstance->QueryInterface(*cls.iid, reinterpret_cast<void**>(pFace.GetAddressOf())));
        }
    }
    EXPECT_EQ(S_OK, CanUnloadNow());
}

TEST_F(ModuleClassFactory, TheRendererReportsItsClass) {
    ComPtr<IClassFactory> pFactory = Factory(CLSID_ZeloRenderer);
    ASSERT_NE(nullptr, pFactory);
    ComPtr<IPersist> pPersist;
    ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(pPersist.GetAddressOf())));
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(S_OK, pPersist->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_ZeloRenderer, clsid));
}

// A refused lookup leaves the caller's result slot as it was.
void* const kUntouched = reinterpret_cast<void*>(0x5A5A5A5A);

TEST_F(ModuleClassFactory, UnknownClassIsNotAvailable) {
    void* pv = kUntouched;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, GetClassObject(CLSID_NotInModule, IID_IClassFactory, &pv));
    EXPECT_EQ(kUntouched, pv);
    EXPECT_EQ(S_OK, CanUnloadNow());
}

TEST_F(ModuleClassFactory, OtherInterfaceIsRefusedForEveryClass) {
    for (const CLSID* clsid : {kClasses[0].clsid, kClasses[1].clsid, kClasses[2].clsid, &CLSID_NotInModule}) {
        for (const IID* iid : {&IID_IPersist, &IID_IClassFactory2, &IID_IBaseFilter}) {
            void* pv = kUntouched;
            EXPECT_EQ(E_NOINTERFACE, GetClassObject(*clsid, *iid, &pv));
            EXPECT_EQ(kUntouched, pv);
        }
    }
    EXPECT_EQ(S_OK, CanUnloadNow());
}

TEST_F(ModuleClassFactory, FactoryQueryInterface) {
    ComPtr<IClassFactory> pFactory = Factory(CLSID_ZeloRenderer);
    ASSERT_NE(nullptr, pFactory);
    EXPECT_EQ(E_POINTER, pFactory->QueryInterface(IID_IUnknown, nullptr));

    ComPtr<IUnknown> pUnknown;
    ASSERT_EQ(S_OK, pFactory.As(&pUnknown));
    EXPECT_EQ(static_cast<IUnknown*>(pFactory.Get()), pUnknown.Get());
    ComPtr<IClassFactory> pAgain;
    ASSERT_EQ(S_OK, pUnknown.As(&pAgain));
    EXPECT_EQ(pFactory.Get(), pAgain.Get());

    void* pv = kUntouched;
    EXPECT_EQ(E_NOINTERFACE, pFactory->QueryInterface(IID_IPersist, &pv));
    EXPECT_EQ(nullptr, pv);
}

// A factory counts its own references; the last Release destroys it.
TEST_F(ModuleClassFactory, FactoryReferenceCount) {
    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(S_OK, GetClassObject(CLSID_FilterAboutPage, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)));
    EXPECT_EQ(2u, pFactory->AddRef());
    EXPECT_EQ(1u, pFactory->Release());
    EXPECT_EQ(S_FALSE, CanUnloadNow());
    EXPECT_EQ(0u, pFactory->Release());
    EXPECT_EQ(S_OK, CanUnloadNow());
}

TEST_F(ModuleClassFactory, CreateInstanceWithoutResultSlot) {
    for (const ModuleClass& cls : kClasses) {
        SCOPED_TRACE(cls.name);
        ComPtr<IClassFactory> pFactory = Factory(*cls.clsid);
        ASSERT_NE(nullptr, pFactory);
        EXPECT_EQ(E_POINTER, pFactory->CreateInstance(nullptr, IID_IUnknown, nullptr));
    }
    EXPECT_EQ(S_OK, CanUnloadNow());
}

// An aggregated object can only be asked for its inner IUnknown.
TEST_F(ModuleClassFactory, AggregationAsksForIUnknownOnly) {
    for (const ModuleClass& cls : kClasses) {
        SCOPED_TRACE(cls.name);
        ComPtr<IClassFactory> pFactory = Factory(*cls.clsid);
        ASSERT_NE(nullptr, pFactory);
        CountingOuter outer;
        void* pv = nullptr;
        EXPECT_EQ(E_NOINTERFACE, pFactory->CreateInstance(&outer, *cls.iid, &pv));
        EXPECT_EQ(1, outer.m_cRef);
        pFactory.Reset();
        // Nothing was left alive by the refused creation.
        EXPECT_EQ(S_OK, CanUnloadNow());
    }
}

TEST_F(ModuleClassFactory, AggregatedCreationGivesTheInnerUnknown) {
    for (const ModuleClass& cls : kClasses) {
        SCOPED_TRACE(cls.name);
        ComPtr<IClassFactory> pFactory = Factory(*cls.clsid);
        ASSERT_NE(nullptr, pFactory);
        CountingOuter outer;
        IUnknown* pInner = nullptr;
        ASSERT_EQ(S_OK, pFactory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&pInner)));
        ASSERT_NE(nullptr, pInner);
        EXPECT_NE(static_cast<IUnknown*>(&outer), pInner);

        // The inner side answers the class's interface; that interface's own
        // IUnknown goes to the outer object.
        IUnknown* pFace = nullptr;
        ASSERT_EQ(S_OK, pInner->QueryInterface(*cls.iid, reinterpret_cast<void**>(&pFace)));
        EXPECT_EQ(2, outer.m_cRef);
        void* pv = nullptr;
        EXPECT_EQ(E_NOINTERFACE, pFace->QueryInterface(IID_IPersist, &pv));
        EXPECT_EQ(1, outer.m_nQueries);
        pFace->Release();
        EXPECT_EQ(1, outer.m_cRef);

        EXPECT_EQ(0u, pInner->Release());
        pFactory.Reset();
        EXPECT_EQ(S_OK, CanUnloadNow());
    }
}

TEST_F(ModuleClassFactory, UnloadWaitsForFactoriesLocksAndObjects) {
    EXPECT_EQ(S_OK, CanUnloadNow());
    ComPtr<IClassFactory> pFactory = Factory(CLSID_RendererSettingsPage);
    ASSERT_NE(nullptr, pFactory);
    EXPECT_EQ(S_FALSE, CanUnloadNow());

    ComPtr<IUnknown> pPage;
    ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(pPage.GetAddressOf())));
    EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
    pFactory.Reset();
    EXPECT_EQ(S_FALSE, CanUnloadNow());  // the object and the lock
    pPage.Reset();
    EXPECT_EQ(S_FALSE, CanUnloadNow());  // the lock

    pFactory = Factory(CLSID_RendererSettingsPage);
    ASSERT_NE(nullptr, pFactory);
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    EXPECT_EQ(S_FALSE, CanUnloadNow());  // the factory
    pFactory.Reset();
    EXPECT_EQ(S_OK, CanUnloadNow());
}

// More unlocks than locks count as unlocked, and the count stays signed: after
// two unlocks it takes three locks before the server counts as locked.
TEST_F(ModuleClassFactory, ExtraUnlocksCountAsUnlocked) {
    ComPtr<IClassFactory> pFactory = Factory(CLSID_ZeloRenderer);
    ASSERT_NE(nullptr, pFactory);
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    const struct {
        BOOL bLock;
        HRESULT hrUnload;
    } steps[] = {{TRUE, S_OK}, {TRUE, S_OK}, {TRUE, S_FALSE}, {FALSE, S_OK}};
    for (const auto& step : steps) {
        if (!pFactory) pFactory = Factory(CLSID_ZeloRenderer);
        ASSERT_NE(nullptr, pFactory);
        EXPECT_EQ(S_OK, pFactory->LockServer(step.bLock));
        pFactory.Reset();
        EXPECT_EQ(step.hrUnload, CanUnloadNow());
    }
}

}  // namespace
