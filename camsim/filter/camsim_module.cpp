// Entry points of the capture-filter DLL: one class, its factory, and the
// registration of that class as an in-process server. The cameras themselves
// are registered in the video input category by the test-support library.
#include <windows.h>
#include <olectl.h>
#include <uuids.h>

#include "camsim_filter.h"
#include "camsim_filter_ids.h"

namespace {

HMODULE g_hModule = nullptr;
// Counts both references to the static factory and LockServer calls, so DllCanUnloadNow has one
// number to test for either kind of hold on the DLL.
volatile LONG g_cServerLocks = 0;

class CCamSimFactory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // A static object: its references keep the server locked instead.
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&g_cServerLocks)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&g_cServerLocks)); }

    STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // An aggregating caller may ask only for IUnknown at creation, because it needs the
        // object's own non-delegating unknown to control its lifetime.
        if (pUnkOuter != nullptr && !IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
        HRESULT hr = S_OK;
        CUnknown* pObject = CCamSimFilter::CreateInstance(pUnkOuter, &hr);
        if (pObject == nullptr) return FAILED(hr) ? hr : E_OUTOFMEMORY;
        // A new CUnknown starts with a count of zero. This temporary reference brings it to 1, a
        // successful query to 2, and the release back to 1, which the caller owns. If the query
        // fails, the same release drops the count to 0 and destroys the object.
        pObject->NonDelegatingAddRef();
        hr = pObject->NonDelegatingQueryInterface(riid, ppv);
        pObject->NonDelegatingRelease();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL fLock) override {
        if (fLock)
            InterlockedIncrement(&g_cServerLocks);
        else
            InterlockedDecrement(&g_cServerLocks);
        return S_OK;
    }
};

CCamSimFactory g_Factory;

const WCHAR g_szClsidKey[] = L"CLSID\\" CAMSIM_FILTER_CLSID_TEXT;

HRESULT SetKeyValue(HKEY hRoot, LPCWSTR pszKey, LPCWSTR pszName, LPCWSTR pszValue) {
    HKEY hKey = nullptr;
    LONG err = RegCreateKeyExW(hRoot, pszKey, 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr);
    if (err == ERROR_SUCCESS) {
        // A REG_SZ size is in bytes and includes the terminator: "Both" is stored as (4 + 1) * 2 =
        // 10 bytes. A null pszName writes the key's default value.
        err = RegSetValueExW(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszValue),
                             static_cast<DWORD>((lstrlenW(pszValue) + 1) * sizeof(WCHAR)));
        RegCloseKey(hKey);
    }
    return HRESULT_FROM_WIN32(err);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        // DllRegisterServer needs the DLL's own handle, since a null one would make
        // GetModuleFileNameW return the path of the host executable.
        g_hModule = hInstance;
        DisableThreadLibraryCalls(hInstance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_CamSimFilter)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_Factory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow() { return (CBaseObject::ObjectsActive() == 0 && g_cServerLocks == 0) ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
    WCHAR szPath[MAX_PATH];
    DWORD cch = GetModuleFileNameW(g_hModule, szPath, MAX_PATH);
    // A result equal to the buffer size means the path was cut short, and a truncated path must
    // not reach the registry.
    if (cch == 0 || cch >= MAX_PATH) return E_FAIL;
    HRESULT hr = SetKeyValue(HKEY_CLASSES_ROOT, g_szClsidKey, nullptr, L"Zelo simulated camera");
    WCHAR szServerKey[80];
    lstrcpyW(szServerKey, g_szClsidKey);
    lstrcatW(szServerKey, L"\\InprocServer32");
    if (SUCCEEDED(hr)) hr = SetKeyValue(HKEY_CLASSES_ROOT, szServerKey, nullptr, szPath);
    if (SUCCEEDED(hr)) hr = SetKeyValue(HKEY_CLASSES_ROOT, szServerKey, L"ThreadingModel", L"Both");
    return hr;
}

STDAPI DllUnregisterServer() {
    // Deletes the InprocServer32 subkey along with the class key. A key that is already gone
    // counts as success, so unregistering twice works.
    LONG err = RegDeleteTreeW(HKEY_CLASSES_ROOT, g_szClsidKey);
    return (err == ERROR_SUCCESS || err == ERROR_FILE_NOT_FOUND) ? S_OK : HRESULT_FROM_WIN32(err);
}

extern "C" void __stdcall CamSimFilterCounts(long* pLive, long* pReferences) {
    if (pLive != nullptr) *pLive = CCamSimFilter::LiveCount();
    if (pReferences != nullptr) *pReferences = CCamSimFilter::ReferenceCount();
}
