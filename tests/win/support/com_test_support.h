// Small helpers that Windows tests of COM servers share.
#pragma once

#include <windows.h>

#include <string>

namespace com_test {

// What has arrived in a pipe, appended to text.
inline void DrainPipe(HANDLE hRead, std::string& text) {
    char buffer[512];
    DWORD cbReady = 0, cbRead = 0;
    while (PeekNamedPipe(hRead, nullptr, 0, nullptr, &cbReady, nullptr) && cbReady > 0 &&
           ReadFile(hRead, buffer, cbReady < sizeof(buffer) ? cbReady : sizeof(buffer), &cbRead, nullptr) && cbRead > 0)
        text.append(buffer, cbRead);
}

// Runs a command line and waits up to a minute for it to end; its exit code,
// ~0 when it could not run or did not end. With pOutput, what it writes to
// its standard output and error is collected there.
inline DWORD RunProcess(std::wstring command, std::string* pOutput = nullptr) {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    HANDLE hRead = nullptr, hWrite = nullptr;
    if (pOutput != nullptr) {
        SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
        if (!CreatePipe(&hRead, &hWrite, &sa, 0)) return ~0u;
        SetHandleInformation(hRead, HANDLE_FLAG_INHERIT, 0);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = hWrite;
        si.hStdError = hWrite;
    }
    PROCESS_INFORMATION pi{};
    const BOOL bStarted =
        CreateProcessW(nullptr, &command[0], nullptr, nullptr, pOutput != nullptr, 0, nullptr, nullptr, &si, &pi);
    if (hWrite != nullptr) CloseHandle(hWrite);
    DWORD dwExit = ~0u;
    if (bStarted) {
        // The pipe is emptied while the program runs, so a full pipe never
        // holds it up; what it wrote before it ended is all there once it has.
        const DWORD dwStart = GetTickCount();
        bool bEnded = false;
        do {
            bEnded = WaitForSingleObject(pi.hProcess, hRead != nullptr ? 20 : 60000) == WAIT_OBJECT_0;
            if (hRead != nullptr) DrainPipe(hRead, *pOutput);
        } while (!bEnded && GetTickCount() - dwStart < 60000);
        if (bEnded) GetExitCodeProcess(pi.hProcess, &dwExit);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    if (hRead != nullptr) CloseHandle(hRead);
    return dwExit;
}

// Runs the system's regsvr32 silently on a module (with /u when bUnregister),
// as an installer does; its exit code, 0 on success, ~0 when it could not run.
inline DWORD RunRegsvr32(const std::wstring& modulePath, bool bUnregister) {
    wchar_t systemDir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(systemDir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return ~0u;
    std::wstring command = L"\"" + std::wstring(systemDir) + L"\\regsvr32.exe\" /s ";
    if (bUnregister) command += L"/u ";
    command += L"\"" + modulePath + L"\"";
    return RunProcess(command);
}

} // namespace com_test
