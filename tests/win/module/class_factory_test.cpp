// The module's class factories, reached through its DllGetClassObject export
// as COM reaches them: the contract that every server of ours keeps
// (class_factory_contract.h), run on the module's three classes.
#include "class_factory_contract.h"
#include "module_file.h"

#include <dshow.h>
#include <ocidl.h>
#include <wrl/client.h>

#include <initguid.h>
#include "ZeloFilter.h"
#include "page_uids.h"

using Microsoft::WRL::ComPtr;

namespace {

// The class the renderer reports through IPersist.
HRESULT PersistedClass(IUnknown* pObject, CLSID* pClsid) {
    ComPtr<IPersist> pPersist;
    const HRESULT hr = pObject->QueryInterface(IID_IPersist, reinterpret_cast<void**>(pPersist.GetAddressOf()));
    return SUCCEEDED(hr) ? pPersist->GetClassID(pClsid) : hr;
}

const com_test::ServerUnderTest kModule = {
    "ZeloFilter",
    ModuleFile,
    {
        {"Renderer", &CLSID_ZeloRenderer, &IID_IBaseFilter, PersistedClass, nullptr, nullptr},
        {"SettingsPage", &CLSID_RendererSettingsPage, &IID_IPropertyPage, nullptr, nullptr, nullptr},
        {"AboutPage", &CLSID_FilterAboutPage, &IID_IPropertyPage, nullptr, nullptr, nullptr},
    },
    nullptr,
};

} // namespace

INSTANTIATE_CLASS_FACTORY_CONTRACT(ZeloFilter, kModule);
