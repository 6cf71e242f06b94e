// The module's five identifiers, written out here as the text a host puts in
// its own code, against every place they appear: the registry after regsvr32,
// the type library in the module file, and what the module's objects answer.
// None of them comes from the module's headers, so a wrong digit there (or in
// the interface definition the type library is built from) turns these red.
#include "loaded_module.h"
#include "registry_view.h"
#include "regsvr32.h"

#include <ocidl.h>
#include <wrl/client.h>

#include <string>

using Microsoft::WRL::ComPtr;

namespace {

enum class Role { Renderer, SettingsPage, AboutPage, ConfigInterface, TypeLibrary };

struct Identifier {
    const char* name;
    const wchar_t* text;
    Role role;
    const char* className;   // the class's registered display name; nullptr for no class
    const wchar_t* typeName; // its entry in the type library; nullptr for none
};

const Identifier kIdentifiers[] = {
    {"CLSID_ZeloRenderer", L"{8B9C4F32-044E-491C-893E-362CB8A679D5}", Role::Renderer, "Zelo Renderer", L"ZeloRenderer"},
    {"CLSID_RendererSettingsPage", L"{37211D63-CCE9-4780-B182-96538CFC6FED}", Role::SettingsPage,
     "Zelo Renderer Properties", nullptr},
    {"CLSID_FilterAboutPage", L"{CF2BF214-9D1E-4803-9AEB-38552615FD40}", Role::AboutPage, "Zelo Filter Properties",
     nullptr},
    {"IID_IZeloRenderConfig", L"{CC51BA60-7659-4970-B321-7D442BC23E51}", Role::ConfigInterface, nullptr,
     L"IZeloRenderConfig"},
    {"LIBID_ZeloFilterLib", L"{1C4506F2-75A1-4A14-A93E-A765D84CCFA2}", Role::TypeLibrary, nullptr, nullptr},
};

GUID Guid(const Identifier& id) {
    GUID guid = GUID_NULL;
    EXPECT_EQ(S_OK, IIDFromString(id.text, &guid)) << id.name;
    return guid;
}

GUID GuidOf(Role role) {
    for (const Identifier& id : kIdentifiers) {
        if (id.role == role) return Guid(id);
    }
    ADD_FAILURE() << "no identifier of that role";
    return GUID_NULL;
}

std::string ClassKey(const Identifier& id) {
    const std::wstring text = id.text;
    return "CLSID\\" + std::string(text.begin(), text.end());
}

// The library's own identifier, or the type that the identifier names with
// its name and kind; the page classes have no entry.
void ExpectInTypeLibrary(ITypeLib* pLib, const Identifier& id) {
    const GUID guid = Guid(id);
    if (id.role == Role::TypeLibrary) {
        TLIBATTR* pAttr = nullptr;
        ASSERT_EQ(S_OK, pLib->GetLibAttr(&pAttr));
        EXPECT_TRUE(IsEqualGUID(guid, pAttr->guid));
        pLib->ReleaseTLibAttr(pAttr);
        return;
    }
    ComPtr<ITypeInfo> pInfo;
    const HRESULT hr = pLib->GetTypeInfoOfGuid(guid, &pInfo);
    if (id.typeName == nullptr) {
        EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, hr);
        return;
    }
    ASSERT_EQ(S_OK, hr);
    Bstr name;
    ASSERT_EQ(S_OK, pInfo->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr));
    EXPECT_EQ(id.typeName, name.text());
    TYPEATTR* pAttr = nullptr;
    ASSERT_EQ(S_OK, pInfo->GetTypeAttr(&pAttr));
    EXPECT_EQ(id.role == Role::Renderer ? TKIND_COCLASS : TKIND_INTERFACE, pAttr->typekind);
    pInfo->ReleaseTypeAttr(pAttr);
}

// The renderer's own answers: its configuration interface, its class and its
// page list.
void ExpectRendererAnswers(IUnknown* pRenderer, REFCLSID clsid) {
    ComPtr<IUnknown> pConfig;
    EXPECT_EQ(S_OK, pRenderer->QueryInterface(GuidOf(Role::ConfigInterface),
                                              reinterpret_cast<void**>(pConfig.GetAddressOf())));
    ComPtr<IPersist> pPersist;
    ASSERT_EQ(S_OK, pRenderer->QueryInterface(IID_PPV_ARGS(&pPersist)));
    CLSID reported = GUID_NULL;
    ASSERT_EQ(S_OK, pPersist->GetClassID(&reported));
    EXPECT_TRUE(IsEqualGUID(clsid, reported));

    ComPtr<ISpecifyPropertyPages> pPages;
    ASSERT_EQ(S_OK, pRenderer->QueryInterface(IID_PPV_ARGS(&pPages)));
    CAUUID pages = {};
    ASSERT_EQ(S_OK, pPages->GetPages(&pages));
    EXPECT_EQ(2u, pages.cElems);
    if (pages.cElems == 2) {
        EXPECT_TRUE(IsEqualGUID(GuidOf(Role::SettingsPage), pages.pElems[0]));
        EXPECT_TRUE(IsEqualGUID(GuidOf(Role::AboutPage), pages.pElems[1]));
    }
    CoTaskMemFree(pages.pElems);
}

class ModuleIdentifiers : public LoadedModule {
protected:
    // A class is served under its identifier, and an identifier that names no
    // class is not.
    void ExpectObject(const Identifier& id) {
        const GUID guid = Guid(id);
        ComPtr<IClassFactory> pFactory;
        const HRESULT hr = GetClassObject(guid, IID_IClassFactory, reinterpret_cast<void**>(pFactory.GetAddressOf()));
        if (id.className == nullptr) {
            EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, hr);
            return;
        }
        ASSERT_EQ(S_OK, hr);
        ComPtr<IUnknown> pObject;
        ASSERT_EQ(S_OK,
                  pFactory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(pObject.GetAddressOf())));
        if (id.role == Role::Renderer) {
            ExpectRendererAnswers(pObject.Get(), guid);
            return;
        }
        ComPtr<IPropertyPage> pPage;
        EXPECT_EQ(S_OK, pObject.As(&pPage));
        ComPtr<IUnknown> pConfig;
        EXPECT_EQ(E_NOINTERFACE, pObject->QueryInterface(GuidOf(Role::ConfigInterface),
                                                         reinterpret_cast<void**>(pConfig.GetAddressOf())));
    }
};

TEST_F(ModuleIdentifiers, ClassesAreRegisteredUnderTheirIdentifiers) {
    ASSERT_EQ(0u, Regsvr32(false));
    for (const Identifier& id : kIdentifiers) {
        SCOPED_TRACE(id.name);
        if (id.className == nullptr) {
            EXPECT_FALSE(KeyExists(ClassKey(id)));
            continue;
        }
        EXPECT_EQ(id.className, ReadValue(ClassKey(id), nullptr).Text());
        EXPECT_TRUE(ReadValue(ClassKey(id) + "\\InprocServer32", nullptr).bPresent);
    }
    EXPECT_EQ(0u, Regsvr32(true));
    for (const Identifier& id : kIdentifiers) EXPECT_FALSE(KeyExists(ClassKey(id))) << id.name;
}

TEST_F(ModuleIdentifiers, TypeLibraryCarriesItsOwnIdentifierAndItsTwoTypes) {
    ComPtr<ITypeLib> pLib;
    ASSERT_EQ(S_OK, LoadTypeLibEx(ModuleFile().c_str(), REGKIND_NONE, &pLib));
    for (const Identifier& id : kIdentifiers) {
        SCOPED_TRACE(id.name);
        ExpectInTypeLibrary(pLib.Get(), id);
    }
}

TEST_F(ModuleIdentifiers, ObjectsAnswerToTheirIdentifiers) {
    for (const Identifier& id : kIdentifiers) {
        SCOPED_TRACE(id.name);
        ExpectObject(id);
    }
    EXPECT_EQ(S_OK, CanUnloadNow());
}

} // namespace
