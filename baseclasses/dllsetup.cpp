#include "dllsetup.h"

#include "classfactory.h"
#include "dllentry.h"
#include "wxutil.h"

#include <uuids.h>
#include <wrl/client.h>

#include <cstring>

using Microsoft::WRL::ComPtr;

namespace {

// Key paths, value texts and the module path are handled in buffers of this
// many characters, terminator included.
const int MAX_REG_TEXT = MAX_PATH;

// What the filter mapper answers for a class it holds no record of.
const HRESULT HR_FILTER_NOT_REGISTERED = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// An open registry key, closed when it goes out of scope.
class CRegKey {
public:
    CRegKey() = default;
    ~CRegKey() {
        if (m_hKey != nullptr) RegCloseKey(m_hKey);
    }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    HKEY* Receive() { return &m_hKey; }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

// pszPrefix followed by pwsz converted with the system ANSI code page into
// szOut. Text that does not fit, terminator included, fails and leaves
// nothing past the buffer written.
HRESULT FormatAnsi(char (&szOut)[MAX_REG_TEXT], LPCSTR pszPrefix, LPCWSTR pwsz) {
    if (pwsz == nullptr) return E_POINTER;
    const size_t cchPrefix = strlen(pszPrefix);
    if (cchPrefix >= static_cast<size_t>(MAX_REG_TEXT)) return HResultFromWin32(ERROR_INSUFFICIENT_BUFFER);
    memcpy(szOut, pszPrefix, cchPrefix);
    const int cbRoom = MAX_REG_TEXT - static_cast<int>(cchPrefix);
    if (WideCharToMultiByte(CP_ACP, 0, pwsz, -1, szOut + cchPrefix, cbRoom, nullptr, nullptr) == 0)
        return HResultFromLastError();
    return S_OK;
}

HRESULT FormatClassKey(char (&szKey)[MAX_REG_TEXT], const CLSID& clsid) {
    WCHAR wszClsid[CHARS_IN_GUID];
    if (StringFromGUID2(clsid, wszClsid, CHARS_IN_GUID) == 0) return E_UNEXPECTED;
    return FormatAnsi(szKey, "CLSID\\", wszClsid);
}

HRESULT SetStringValue(HKEY hKey, LPCSTR pszName, LPCWSTR pwszData) {
    char szData[MAX_REG_TEXT];
    const HRESULT hr = FormatAnsi(szData, "", pwszData);
    if (FAILED(hr)) return hr;
    const DWORD cbData = static_cast<DWORD>(strlen(szData) + 1);
    return HResultFromWin32(RegSetValueExA(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(szData), cbData));
}

// The module's own file, as a wide string. A path that fills the whole
// buffer may have been cut; registering it would point COM at another file,
// so it fails instead.
HRESULT GetModulePath(WCHAR (&wszPath)[MAX_REG_TEXT]) {
    char szPath[MAX_REG_TEXT];
    const DWORD cch = GetModuleFileNameA(g_hInst, szPath, MAX_REG_TEXT);
    if (cch == 0) return HResultFromLastError();
    if (cch >= static_cast<DWORD>(MAX_REG_TEXT)) return HResultFromWin32(ERROR_INSUFFICIENT_BUFFER);
    if (MultiByteToWideChar(CP_ACP, 0, szPath, -1, wszPath, MAX_REG_TEXT) == 0) return HResultFromLastError();
    return S_OK;
}

// HKCR\CLSID\{clsid} with the display name, and its InprocServer32 subkey
// with the module path and the threading model.
HRESULT RegisterServerKeys(const CFactoryTemplate& entry, LPCWSTR pwszModule) {
    char szKey[MAX_REG_TEXT];
    HRESULT hr = FormatClassKey(szKey, *entry.m_ClsID);
    if (FAILED(hr)) return hr;

    CRegKey classKey;
    hr = HResultFromWin32(RegCreateKeyA(HKEY_CLASSES_ROOT, szKey, classKey.Receive()));
    if (FAILED(hr)) return hr;
    hr = SetStringValue(classKey.Get(), nullptr, entry.m_Name);
    if (FAILED(hr)) return hr;

    CRegKey serverKey;
    hr = HResultFromWin32(RegCreateKeyA(classKey.Get(), "InprocServer32", serverKey.Receive()));
    if (FAILED(hr)) return hr;
    hr = SetStringValue(serverKey.Get(), nullptr, pwszModule);
    if (FAILED(hr)) return hr;
    return SetStringValue(serverKey.Get(), "ThreadingModel", L"Both");
}

// Whichever of the two mapper interfaces the system could create.
struct FilterMapper {
    ComPtr<IFilterMapper2> pMapper2;
    ComPtr<IFilterMapper> pMapper;
};

// The newer mapper first, the older one when it cannot be created; the
// result is the last creation's.
HRESULT CreateFilterMapper(FilterMapper& mapper) {
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper.pMapper2));
    if (SUCCEEDED(hr) && mapper.pMapper2 != nullptr) return S_OK;
    mapper.pMapper2.Reset();
    hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper.pMapper));
    if (SUCCEEDED(hr) && mapper.pMapper == nullptr) hr = E_POINTER;
    return hr;
}

HRESULT UnregisterFilter(const FilterMapper& mapper, const CLSID& clsid) {
    if (mapper.pMapper2 != nullptr) return mapper.pMapper2->UnregisterFilter(nullptr, nullptr, clsid);
    return mapper.pMapper->UnregisterFilter(clsid);
}

// A pin record's null class pointer stands for "any", as GUID_NULL does.
const CLSID& ClassOrNull(const CLSID* pClsid) { return pClsid != nullptr ? *pClsid : GUID_NULL; }

HRESULT RegisterPins(IFilterMapper* pMapper, const AMOVIESETUP_FILTER& setup) {
    for (UINT i = 0; i < setup.nPins; ++i) {
        const REGFILTERPINS& pin = setup.lpPin[i];
        HRESULT hr = pMapper->RegisterPin(*setup.clsID, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                                          ClassOrNull(pin.clsConnectsToFilter), pin.strConnectsToPin);
        if (FAILED(hr)) return hr;
        for (UINT j = 0; j < pin.nMediaTypes; ++j) {
            const REGPINTYPES& type = pin.lpMediaType[j];
            hr = pMapper->RegisterPinType(*setup.clsID, pin.strName, ClassOrNull(type.clsMajorType),
                                          ClassOrNull(type.clsMinorType));
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

HRESULT RegisterFilter(const FilterMapper& mapper, const AMOVIESETUP_FILTER& setup) {
    if (mapper.pMapper2 != nullptr) {
        REGFILTER2 rf2 = {};
        rf2.dwVersion = 1;
        rf2.dwMerit = setup.dwMerit;
        rf2.cPins = setup.nPins;
        rf2.rgPins = setup.lpPin;
        // No moniker wanted; null category and instance name mean the
        // mapper's default category of DirectShow filters.
        return mapper.pMapper2->RegisterFilter(*setup.clsID, setup.strName, nullptr, nullptr, nullptr, &rf2);
    }
    const HRESULT hr = mapper.pMapper->RegisterFilter(*setup.clsID, setup.strName, setup.dwMerit);
    if (FAILED(hr)) return hr;
    return RegisterPins(mapper.pMapper.Get(), setup);
}

HRESULT IgnoreNotRegistered(HRESULT hr) { return hr == HR_FILTER_NOT_REGISTERED ? S_OK : hr; }

// Every filter record of the class table, in table order; the first failure ends the walk.
HRESULT UpdateFilterRecords(const FilterMapper& mapper, BOOL bRegister) {
    for (int i = 0; i < g_cTemplates; ++i) {
        const AMOVIESETUP_FILTER* pSetup = g_Templates[i].m_pAMovieSetup_Filter;
        if (pSetup == nullptr) continue;
        HRESULT hr;
        if (bRegister) {
            // A stale record would keep its old pins and merit.
            UnregisterFilter(mapper, *pSetup->clsID);
            hr = RegisterFilter(mapper, *pSetup);
        } else {
            hr = UnregisterFilter(mapper, *pSetup->clsID);
        }
        hr = IgnoreNotRegistered(hr);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// COM is initialised on the calling thread only for the mapper and left as
// it was found.
HRESULT UpdateFilterMapper(BOOL bRegister) {
    const HRESULT hrCom = CoInitialize(nullptr);
    HRESULT hr;
    {
        FilterMapper mapper;
        hr = CreateFilterMapper(mapper);
        if (SUCCEEDED(hr)) hr = UpdateFilterRecords(mapper, bRegister);
    } // the mapper is released before COM is asked to unload its library
    CoFreeUnusedLibraries();
    if (SUCCEEDED(hrCom)) CoUninitialize();
    return hr;
}

// A link carries its target's path in this value, of type REG_LINK.
bool IsRegistryLink(HKEY hKey) {
    DWORD dwType = REG_NONE;
    return RegQueryValueExW(hKey, L"SymbolicLinkValue", nullptr, &dwType, nullptr, nullptr) == ERROR_SUCCESS &&
           dwType == REG_LINK;
}

// A link is deleted through a handle to the link itself: deleting its name
// from the parent would open the name, follow the link and delete the target.
BOOL DeleteRegistryLink(HKEY hLink) {
    typedef LONG(NTAPI * PFN_NTDELETEKEY)(HANDLE);
    const auto pfnNtDeleteKey = reinterpret_cast<PFN_NTDELETEKEY>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
    return pfnNtDeleteKey != nullptr && pfnNtDeleteKey(hLink) >= 0;
}

BOOL DeleteKeyTree(HKEY hParent, LPCSTR pszKey, int nLevelsLeft) {
    {
        // Opened as it is: a link is not followed to its target.
        CRegKey key;
        if (RegOpenKeyExA(hParent, pszKey, REG_OPTION_OPEN_LINK, MAXIMUM_ALLOWED, key.Receive()) != ERROR_SUCCESS)
            return FALSE;
        if (IsRegistryLink(key.Get())) return DeleteRegistryLink(key.Get());
        // Each round deletes a subkey or steps past one that stays, so the
        // walk ends after at most as many rounds as the key had subkeys. At
        // the last level no subkey is visited, so a key that still has any
        // stays, and so do the keys above it.
        DWORD dwIndex = 0;
        while (nLevelsLeft > 0) {
            char szSubKey[MAX_REG_TEXT];
            DWORD cchSubKey = MAX_REG_TEXT;
            if (RegEnumKeyExA(key.Get(), dwIndex, szSubKey, &cchSubKey, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            if (!DeleteKeyTree(key.Get(), szSubKey, nLevelsLeft - 1)) ++dwIndex;
        }
    } // closed before it is deleted from its parent
    return RegDeleteKeyA(hParent, pszKey) == ERROR_SUCCESS;
}

} // namespace

BOOL DeleteRegistryKeyTree(HKEY hParent, LPCSTR pszKey) { return DeleteKeyTree(hParent, pszKey, REGISTRY_TREE_DEPTH); }

HRESULT AMovieDllRegisterServer2(BOOL bRegister) {
    // Unregistration needs no path, but a module that cannot name itself
    // changes nothing either way.
    WCHAR wszModule[MAX_REG_TEXT];
    HRESULT hr = GetModulePath(wszModule);
    if (FAILED(hr)) return hr;

    if (bRegister) {
        // The first entry that fails ends registration; earlier entries stay written.
        for (int i = 0; i < g_cTemplates; ++i) {
            hr = RegisterServerKeys(g_Templates[i], wszModule);
            if (FAILED(hr)) return hr;
        }
        hr = UpdateFilterMapper(TRUE);
        return FAILED(hr) ? hr : S_OK;
    }

    // The server keys go only once the mapper has let go of every record.
    hr = UpdateFilterMapper(FALSE);
    if (FAILED(hr)) return hr;
    for (int i = 0; i < g_cTemplates; ++i) {
        char szKey[MAX_REG_TEXT];
        if (SUCCEEDED(FormatClassKey(szKey, *g_Templates[i].m_ClsID))) DeleteRegistryKeyTree(HKEY_CLASSES_ROOT, szKey);
    }
    return S_OK;
}
