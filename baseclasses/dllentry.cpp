#include "dllentry.h"

#include "classfactory.h"

#include <new>

static_assert(sizeof(OSVERSIONINFOA) == 148, "GetVersionExA is given the 148-byte OSVERSIONINFOA");

void DllInitClasses(BOOL bLoading) {
    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate& entry = g_Templates[i];
        if (entry.m_lpfnInit != nullptr) entry.m_lpfnInit(bLoading, entry.m_ClsID);
    }
}

BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID) {
    switch (ulReason) {
    case DLL_PROCESS_ATTACH: {
        // The system refuses this for a module with static thread-local
        // storage, as the mingw-w64 runtime's is; DllMain then still sees
        // thread notifications and passes them here, where they do nothing.
        DisableThreadLibraryCalls(hInstance);
        g_amPlatform = VER_PLATFORM_WIN32_WINDOWS;
        OSVERSIONINFOA osInfo = {};
        osInfo.dwOSVersionInfoSize = sizeof(osInfo);
        if (GetVersionExA(&osInfo)) g_amPlatform = osInfo.dwPlatformId;
        g_hInst = hInstance;
        DllInitClasses(TRUE);
        break;
    }
    case DLL_PROCESS_DETACH:
        DllInitClasses(FALSE);
        break;
    default:
        break;
    }
    return TRUE;
}

// The COM exports live with the entry routine: a module's DllMain reaches
// DllEntryPoint, which brings them into the module from the static library.
STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    // The interface is checked before the class, and neither refusal writes the slot.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;

    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate* pTemplate = &g_Templates[i];
        if (!pTemplate->IsClassID(rClsID)) continue;

        CClassFactory* pFactory = new (std::nothrow) CClassFactory(pTemplate);
        if (pFactory == nullptr) {
            *ppv = nullptr;
            return E_OUTOFMEMORY;
        }
        pFactory->AddRef();
        *ppv = static_cast<IClassFactory*>(pFactory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return (CClassFactory::IsLocked() || CBaseObject::ObjectsActive() != 0) ? S_FALSE : S_OK; }
