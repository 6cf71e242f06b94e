// Small helpers that Windows tests of COM servers share.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>

namespace com_test {

// An outer object for aggregation tests: it answers no interface and only
// counts what reaches it through the inner object's delegating interfaces.
class CountingOuter : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        ++m_nQueries;
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override { return --m_cRef; }

    ULONG m_cRef = 1;
    int m_nQueries = 0;
};

// Runs the system's regsvr32 silently on a module (with /u when bUnregister),
// as an installer does; its exit code, 0 on success, ~0 when it could not run.
inline DWORD RunRegsvr32(const std::wstring& modulePath, bool bUnregister) {
    wchar_t systemDir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(systemDir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return ~0u;
    std::wstring command = L"\"" + std::wstring(systemDir) + L"\\regsvr32.exe\" /s ";
    if (bUnregister) command += L"/u ";
    command += L"\"" + modulePath + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return ~0u;
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD dwExit = ~0u;
    GetExitCodeProcess(pi.hProcess, &dwExit);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return dwExit;
}

} // namespace com_test
