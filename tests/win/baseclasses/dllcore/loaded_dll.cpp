#include "loaded_dll.h"

std::string PathNextToProgram(const char* pszFile) {
    char szPath[MAX_PATH];
    const DWORD cch = GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string path(szPath, cch);
    return path.substr(0, path.find_last_of('\\') + 1) + pszFile;
}

std::string TestDllPath() { return PathNextToProgram("dllcore_testdll.dll"); }

void ClearDllEnvironment() {
    for (const char* pszName : {DLLCORE_ENV_CREATE_OBJECT, DLLCORE_ENV_CREATE_RESULT, DLLCORE_ENV_SEEN,
                                DLLCORE_ENV_DESTROYED, DLLCORE_ENV_FAIL_ALLOC, DLLCORE_ENV_INIT})
        SetEnvironmentVariableA(pszName, nullptr);
}

std::string EnvValue(const char* pszName) {
    char szValue[256];
    const DWORD cch = GetEnvironmentVariableA(pszName, szValue, sizeof(szValue));
    return cch > 0 && cch < sizeof(szValue) ? std::string(szValue, cch) : std::string();
}

namespace {

// GetProcAddress returns every export as a FARPROC; the caller knows its type.
template <typename PFN>
PFN Export(HMODULE hModule, const char* pszName) {
    return reinterpret_cast<PFN>(reinterpret_cast<void*>(GetProcAddress(hModule, pszName)));
}

} // namespace

OtherTestDll::OtherTestDll(const std::wstring& path) : hModule(LoadLibraryW(path.c_str())) {
    if (hModule == nullptr) return;
    pfnRegisterServer = Export<PFN_DLLFUNCTION>(hModule, "DllRegisterServer");
    pfnUnregisterServer = Export<PFN_DLLFUNCTION>(hModule, "DllUnregisterServer");
}

OtherTestDll::~OtherTestDll() {
    if (hModule != nullptr) FreeLibrary(hModule);
}

void LoadedTestDll::SetUp() {
    ClearDllEnvironment();
    m_hDll = LoadLibraryA(TestDllPath().c_str());
    ASSERT_NE(nullptr, m_hDll) << TestDllPath() << " error " << GetLastError();
    m_pfnGetClassObject = Export<PFN_DLLGETCLASSOBJECT>(m_hDll, "DllGetClassObject");
    m_pfnCanUnloadNow = Export<PFN_DLLFUNCTION>(m_hDll, "DllCanUnloadNow");
    m_pfnRegisterServer = Export<PFN_DLLFUNCTION>(m_hDll, "DllRegisterServer");
    m_pfnUnregisterServer = Export<PFN_DLLFUNCTION>(m_hDll, "DllUnregisterServer");
    ASSERT_NE(nullptr, m_pfnGetClassObject);
    ASSERT_NE(nullptr, m_pfnCanUnloadNow);
    ASSERT_NE(nullptr, m_pfnRegisterServer);
    ASSERT_NE(nullptr, m_pfnUnregisterServer);
}

void LoadedTestDll::TearDown() {
    if (m_hDll != nullptr) FreeLibrary(m_hDll);
    ClearDllEnvironment();
}
