#include "class_factory_contract.h"

#include "counted_object.h"

#include <objbase.h>
#include <ocidl.h>

using Microsoft::WRL::ComPtr;

namespace com_test {

std::vector<ClassOfServer> ClassesOf(const ServerUnderTest& server) {
    std::vector<ClassOfServer> classes;
    for (const ServedClass& c : server.classes) classes.push_back(ClassOfServer{&server, &c});
    return classes;
}

void LoadedServer::Load(const ServerUnderTest& server) {
    m_pServer = &server;
    const HRESULT hrCom = CoInitialize(nullptr);
    ASSERT_TRUE(SUCCEEDED(hrCom)) << std::hex << hrCom;
    m_bComInitialised = true;
    if (server.pfnReset != nullptr) server.pfnReset();
    const std::wstring path = server.pfnPath();
    m_hModule = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, m_hModule) << "error " << GetLastError();
    // GetProcAddress returns every export as a FARPROC; the caller knows its type.
    GetClassObject = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(
        reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllGetClassObject")));
    CanUnloadNow =
        reinterpret_cast<PFN_DLLCANUNLOADNOW>(reinterpret_cast<void*>(GetProcAddress(m_hModule, "DllCanUnloadNow")));
    ASSERT_NE(nullptr, GetClassObject);
    ASSERT_NE(nullptr, CanUnloadNow);
}

void LoadedServer::TearDown() {
    if (m_hModule != nullptr) FreeLibrary(m_hModule);
    if (m_pServer != nullptr && m_pServer->pfnReset != nullptr) m_pServer->pfnReset();
    if (m_bComInitialised) CoUninitialize();
}

ComPtr<IClassFactory> LoadedServer::Factory(REFCLSID clsid) {
    ComPtr<IClassFactory> pFactory;
    EXPECT_EQ(S_OK, GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(pFactory.GetAddressOf())));
    return pFactory;
}

void EachServedClass::ExpectNoCreation() const {
    HRESULT hrSlot = S_OK;
    bool bOuter = false;
    if (Class().pfnLastCreation != nullptr) {
        EXPECT_FALSE(Class().pfnLastCreation(&hrSlot, &bOuter));
    }
}

namespace {

// A refused lookup or query leaves the caller's result slot as it was.
void* const kUntouched = reinterpret_cast<void*>(0x5A5A5A5A);

// {0F6C7B45-5E1B-4C4E-9D2E-8B0C2A3D4E5F}: a class no server of ours serves.
const CLSID CLSID_NotServed = {0x0f6c7b45, 0x5e1b, 0x4c4e, {0x9d, 0x2e, 0x8b, 0x0c, 0x2a, 0x3d, 0x4e, 0x5f}};

} // namespace

TEST_P(ClassFactoryContract, UnknownClassIsNotAvailableAndTheSlotIsNotWritten) {
    void* pv = kUntouched;
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, GetClassObject(CLSID_NotServed, IID_IClassFactory, &pv));
    EXPECT_EQ(kUntouched, pv);
    EXPECT_EQ(S_OK, CanUnloadNow());
}

// Interfaces other than IClassFactory and IUnknown, among them those of the
// served objects, are refused for every class, served or not.
TEST_P(ClassFactoryContract, WrongInterfaceIsRefusedBeforeTheClassIsLookedUp) {
    std::vector<const CLSID*> clsids;
    std::vector<const IID*> iids = {&IID_IPersist, &IID_IClassFactory2};
    for (const ServedClass& c : m_pServer->classes) {
        clsids.push_back(c.pClsid);
        iids.push_back(c.pIid);
    }
    clsids.push_back(&CLSID_NotServed);
    for (const CLSID* pClsid : clsids) {
        for (const IID* pIid : iids) {
            void* pv = kUntouched;
            EXPECT_EQ(E_NOINTERFACE, GetClassObject(*pClsid, *pIid, &pv));
            EXPECT_EQ(kUntouched, pv);
        }
    }
    EXPECT_EQ(S_OK, CanUnloadNow());
}

// The server can unload only while no class object, no lock and no object
// lives. The lock count belongs to the server: it outlives the factory that
// raised it and is lowered through any other.
TEST_P(ClassFactoryContract, UnloadWaitsForFactoriesLocksAndObjects) {
    const std::vector<ServedClass>& classes = m_pServer->classes;
    ASSERT_FALSE(classes.empty());
    const CLSID& first = *classes[0].pClsid;
    const CLSID& other = *classes[classes.size() > 1 ? 1 : 0].pClsid;

    EXPECT_EQ(S_OK, CanUnloadNow());
    ComPtr<IClassFactory> pFactory = Factory(other);
    ASSERT_NE(nullptr, pFactory);
    EXPECT_EQ(S_FALSE, CanUnloadNow());

    EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
    EXPECT_EQ(S_OK, pFactory->LockServer(TRUE));
    ComPtr<IUnknown> pObject;
    ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(pObject.GetAddressOf())));
    pFactory.Reset();
    EXPECT_EQ(S_FALSE, CanUnloadNow()); // the object and the locks
    pObject.Reset();
    EXPECT_EQ(S_FALSE, CanUnloadNow()); // still locked twice

    pFactory = Factory(first);
    ASSERT_NE(nullptr, pFactory);
    ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(pObject.GetAddressOf())));
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    pFactory.Reset();
    EXPECT_EQ(S_FALSE, CanUnloadNow()); // the object and one lock
    pObject.Reset();
    EXPECT_EQ(S_FALSE, CanUnloadNow()); // locked once

    pFactory = Factory(first);
    ASSERT_NE(nullptr, pFactory);
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    EXPECT_EQ(S_FALSE, CanUnloadNow()); // the factory
    pFactory.Reset();
    EXPECT_EQ(S_OK, CanUnloadNow());
}

// More unlocks than locks count as unlocked, and the count stays signed: after
// two unlocks it takes three locks before the server counts as locked.
TEST_P(ClassFactoryContract, MoreUnlocksThanLocksCountAsUnlocked) {
    ASSERT_FALSE(m_pServer->classes.empty());
    const CLSID& clsid = *m_pServer->classes[0].pClsid;
    ComPtr<IClassFactory> pFactory = Factory(clsid);
    ASSERT_NE(nullptr, pFactory);
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    EXPECT_EQ(S_OK, pFactory->LockServer(FALSE));
    const struct {
        BOOL bLock;
        HRESULT hrUnload;
    } steps[] = {{TRUE, S_OK}, {TRUE, S_OK}, {TRUE, S_FALSE}, {FALSE, S_OK}};
    for (const auto& step : steps) {
        if (!pFactory) pFactory = Factory(clsid);
        ASSERT_NE(nullptr, pFactory);
        EXPECT_EQ(S_OK, pFactory->LockServer(step.bLock));
        pFactory.Reset();
        EXPECT_EQ(step.hrUnload, CanUnloadNow());
    }
}

// Asked for as IClassFactory or as IUnknown, the class object is a factory
// that builds that class, directly as the class's interface or as IUnknown.
TEST_P(EachServedClass, HandsOutAFactoryThatBuildsThatClass) {
    const ServedClass& c = Class();
    for (const IID* pIid : {&IID_IClassFactory, &IID_IUnknown}) {
        SCOPED_TRACE(pIid == &IID_IUnknown ? "asked for IUnknown" : "asked for IClassFactory");
        ComPtr<IUnknown> pClassObject;
        ASSERT_EQ(S_OK, GetClassObject(*c.pClsid, *pIid, reinterpret_cast<void**>(pClassObject.GetAddressOf())));
        ASSERT_NE(nullptr, pClassObject);
        EXPECT_EQ(S_FALSE, CanUnloadNow());
        ComPtr<IClassFactory> pFactory;
        ASSERT_EQ(S_OK, pClassObject.As(&pFactory));

        ComPtr<IUnknown> pFace;
        ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, *c.pIid, reinterpret_cast<void**>(pFace.GetAddressOf())));
        ASSERT_NE(nullptr, pFace);
        if (c.pfnReportedClass != nullptr) {
            CLSID clsid = GUID_NULL;
            ASSERT_EQ(S_OK, c.pfnReportedClass(pFace.Get(), &clsid));
            EXPECT_TRUE(IsEqualCLSID(*c.pClsid, clsid));
        }

        ComPtr<IUnknown> pInstance;
        ASSERT_EQ(S_OK,
                  pFactory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(pInstance.GetAddressOf())));
        ComPtr<IUnknown> pInstanceFace;
        EXPECT_EQ(S_OK, pInstance->QueryInterface(*c.pIid, reinterpret_cast<void**>(pInstanceFace.GetAddressOf())));

        pInstanceFace.Reset();
        pInstance.Reset();
        pFace.Reset();
        pFactory.Reset();
        pClassObject.Reset();
        EXPECT_EQ(S_OK, CanUnloadNow());
    }
}

TEST_P(EachServedClass, NullSlotIsRefused) {
    EXPECT_EQ(E_POINTER, GetClassObject(*Class().pClsid, IID_IClassFactory, nullptr));
    EXPECT_EQ(S_OK, CanUnloadNow());
}

TEST_P(EachServedClass, FactoryAnswersOnlyUnknownAndClassFactory) {
    ComPtr<IClassFactory> pFactory = Factory(*Class().pClsid);
    ASSERT_NE(nullptr, pFactory);
    EXPECT_EQ(E_POINTER, pFactory->QueryInterface(IID_IUnknown, nullptr));

    for (const IID* pIid : {&IID_IUnknown, &IID_IClassFactory}) {
        void* pv = nullptr;
        ASSERT_EQ(S_OK, pFactory->QueryInterface(*pIid, &pv));
        EXPECT_EQ(static_cast<void*>(pFactory.Get()), pv);
        // The query added one reference to the one the slot holds.
        EXPECT_EQ(3u, pFactory->AddRef());
        pFactory->Release();
        // What it answered leads back to the same factory.
        ComPtr<IClassFactory> pAgain;
        EXPECT_EQ(S_OK, static_cast<IUnknown*>(pv)->QueryInterface(IID_IClassFactory,
                                                                   reinterpret_cast<void**>(pAgain.GetAddressOf())));
        EXPECT_EQ(pFactory.Get(), pAgain.Get());
        pAgain.Reset();
        static_cast<IUnknown*>(pv)->Release();
    }

    for (const IID* pIid : {&IID_IClassFactory2, &IID_IPersist}) {
        void* pv = kUntouched;
        EXPECT_EQ(E_NOINTERFACE, pFactory->QueryInterface(*pIid, &pv));
        EXPECT_EQ(nullptr, pv);
    }
}

// A factory counts its own references; the last Release destroys it.
TEST_P(EachServedClass, LastReleaseDestroysTheFactory) {
    IClassFactory* pFactory = nullptr;
    ASSERT_EQ(S_OK, GetClassObject(*Class().pClsid, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)));
    EXPECT_EQ(2u, pFactory->AddRef());
    EXPECT_EQ(1u, pFactory->Release());
    EXPECT_EQ(S_FALSE, CanUnloadNow());
    EXPECT_EQ(0u, pFactory->Release());
    EXPECT_EQ(S_OK, CanUnloadNow());
}

TEST_P(EachServedClass, CreateInstanceRefusesANullSlot) {
    ComPtr<IClassFactory> pFactory = Factory(*Class().pClsid);
    ASSERT_NE(nullptr, pFactory);
    EXPECT_EQ(E_POINTER, pFactory->CreateInstance(nullptr, IID_IUnknown, nullptr));
    ExpectNoCreation();
    pFactory.Reset();
    EXPECT_EQ(S_OK, CanUnloadNow());
}

// An aggregated object can only be asked for its inner IUnknown.
TEST_P(EachServedClass, AggregationThroughAnotherInterfaceCreatesNothing) {
    ComPtr<IClassFactory> pFactory = Factory(*Class().pClsid);
    ASSERT_NE(nullptr, pFactory);
    CountingOuter outer;
    void* pv = kUntouched;
    EXPECT_EQ(E_NOINTERFACE, pFactory->CreateInstance(&outer, *Class().pIid, &pv));
    EXPECT_EQ(nullptr, pv);
    ExpectNoCreation();
    EXPECT_EQ(1, outer.m_cRef);
    pFactory.Reset();
    // Nothing was left alive by the refused creation.
    EXPECT_EQ(S_OK, CanUnloadNow());
}

TEST_P(EachServedClass, AggregationThroughUnknownGivesTheInnerUnknown) {
    const ServedClass& c = Class();
    ComPtr<IClassFactory> pFactory = Factory(*c.pClsid);
    ASSERT_NE(nullptr, pFactory);
    CountingOuter outer;
    IUnknown* pInner = nullptr;
    ASSERT_EQ(S_OK, pFactory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&pInner)));
    ASSERT_NE(nullptr, pInner);
    EXPECT_NE(static_cast<IUnknown*>(&outer), pInner);
    if (c.pfnLastCreation != nullptr) {
        // The creation function was given the outer object and a slot preset to S_OK.
        HRESULT hrSlot = E_FAIL;
        bool bOuter = false;
        EXPECT_TRUE(c.pfnLastCreation(&hrSlot, &bOuter));
        EXPECT_EQ(S_OK, hrSlot);
        EXPECT_TRUE(bOuter);
    }

    // The inner unknown answers for itself and counts its own references.
    IUnknown* pSame = nullptr;
    ASSERT_EQ(S_OK, pInner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pSame)));
    EXPECT_EQ(pInner, pSame);
    EXPECT_EQ(1u, pSame->Release());

    // The inner side answers the class's interface; that interface's own
    // IUnknown goes to the outer object, for the class's interface as for any.
    IUnknown* pFace = nullptr;
    ASSERT_EQ(S_OK, pInner->QueryInterface(*c.pIid, reinterpret_cast<void**>(&pFace)));
    EXPECT_EQ(2, outer.m_cRef);
    void* pv = nullptr;
    EXPECT_EQ(E_NOINTERFACE, pFace->QueryInterface(*c.pIid, &pv));
    EXPECT_EQ(1, outer.m_nQueries);
    EXPECT_EQ(E_NOINTERFACE, pFace->QueryInterface(IID_IPersist, &pv));
    EXPECT_EQ(2, outer.m_nQueries);
    pFace->Release();
    EXPECT_EQ(1, outer.m_cRef);

    const int nDestroyedBefore = c.pfnDestroyed != nullptr ? c.pfnDestroyed() : 0;
    EXPECT_EQ(0u, pInner->Release());
    if (c.pfnDestroyed != nullptr) {
        EXPECT_EQ(0, nDestroyedBefore);
        EXPECT_EQ(1, c.pfnDestroyed());
    }
    pFactory.Reset();
    EXPECT_EQ(S_OK, CanUnloadNow());
}

} // namespace com_test
