// Registry links for tests of key removal: a link is a key created with
// REG_OPTION_CREATE_LINK whose value "SymbolicLinkValue" (REG_LINK) holds the
// target's NT path, UTF-16 without a terminator. Opening the link's name
// follows it to the target; only REG_OPTION_OPEN_LINK reaches the link itself.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace com_test {

inline FARPROC NtdllProc(const char* pszName) { return GetProcAddress(GetModuleHandleA("ntdll.dll"), pszName); }

// The NT path of an open key ("\REGISTRY\MACHINE\..."), as a link's target
// names it; empty when it cannot be read.
inline std::wstring NtPathOf(HKEY hKey) {
    typedef LONG(NTAPI * PFN_NTQUERYKEY)(HANDLE, int, void*, ULONG, ULONG*);
    const auto pfn = reinterpret_cast<PFN_NTQUERYKEY>(reinterpret_cast<void*>(NtdllProc("NtQueryKey")));
    if (pfn == nullptr) return std::wstring();
    const int KEY_NAME_INFORMATION_CLASS = 3;
    std::vector<ULONG> buffer(1024); // a ULONG name length, then the name
    ULONG cbResult = 0;
    if (pfn(hKey, KEY_NAME_INFORMATION_CLASS, buffer.data(), static_cast<ULONG>(buffer.size() * sizeof(ULONG)),
            &cbResult) < 0)
        return std::wstring();
    return std::wstring(reinterpret_cast<const WCHAR*>(&buffer[1]), buffer[0] / sizeof(WCHAR));
}

// Creates hParent\name as a volatile link to the NT path ntTarget; the
// registry's error code.
inline LSTATUS CreateLink(HKEY hParent, const std::wstring& name, const std::wstring& ntTarget) {
    HKEY hLink = nullptr;
    LSTATUS status = RegCreateKeyExW(hParent, name.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                                     KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &hLink, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = RegSetValueExW(hLink, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(ntTarget.data()),
                            static_cast<DWORD>(ntTarget.size() * sizeof(WCHAR)));
    RegCloseKey(hLink);
    return status;
}

// Deletes the link hParent\name itself, never its target. Deleting the name
// through RegDeleteKey would open the link and delete the target instead.
inline void DeleteLink(HKEY hParent, const std::wstring& name) {
    typedef LONG(NTAPI * PFN_NTDELETEKEY)(HANDLE);
    const auto pfn = reinterpret_cast<PFN_NTDELETEKEY>(reinterpret_cast<void*>(NtdllProc("NtDeleteKey")));
    HKEY hLink = nullptr;
    if (pfn == nullptr || RegOpenKeyExW(hParent, name.c_str(), REG_OPTION_OPEN_LINK, DELETE, &hLink) != ERROR_SUCCESS)
        return;
    pfn(hLink);
    RegCloseKey(hLink);
}

} // namespace com_test
