// The system's registration tool run on the module, as an installer runs it.
#pragma once

#include "module_file.h"

// Runs regsvr32 /s (and /u when bUnregister) on the module; its exit code,
// 0 on success.
inline DWORD Regsvr32(bool bUnregister) {
    wchar_t systemDir[MAX_PATH];
    GetSystemDirectoryW(systemDir, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(systemDir) + L"\\regsvr32.exe\" /s ";
    if (bUnregister) command += L"/u ";
    command += L"\"" + ModuleFile() + L"\"";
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
