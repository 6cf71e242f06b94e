// Reads of HKEY_CLASSES_ROOT as a test sees what registration left there.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct RegistryValue {
    bool bPresent = false;
    DWORD dwType = REG_NONE;
    std::vector<BYTE> data;

    std::string Text() const {
        if (!bPresent || dwType != REG_SZ || data.empty()) return "(not a string)";
        return std::string(reinterpret_cast<const char*>(data.data()),
                           strnlen(reinterpret_cast<const char*>(data.data()), data.size()));
    }
};

// szValue null reads the default value.
inline RegistryValue ReadValue(const std::string& key, const char* szValue) {
    RegistryValue value;
    DWORD cb = 0;
    // With no buffer the call only reports type and size; RRF_NOEXPAND leaves %VAR% text as
    // stored.
    if (RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), szValue, RRF_RT_ANY | RRF_NOEXPAND, &value.dwType, nullptr, &cb) !=
        ERROR_SUCCESS)
        return value;
    value.data.resize(cb);
    value.bPresent = RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), szValue, RRF_RT_ANY | RRF_NOEXPAND, &value.dwType,
                                  value.data.data(), &cb) == ERROR_SUCCESS;
    // The second call sets cb to the bytes it copied, which can be fewer than the size first
    // reported.
    value.data.resize(cb);
    return value;
}

inline bool KeyExists(const std::string& key) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
    RegCloseKey(hKey);
    return true;
}

// The names of a key's subkeys (bValues false) or values, in the registry's order.
inline std::vector<std::string> Names(const std::string& key, bool bValues) {
    std::vector<std::string> names;
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return names;
    char name[MAX_PATH];
    for (DWORD i = 0;; ++i) {
        // cch is both input and output, so each round must restore the full capacity; otherwise a
        // short name would limit the next one.
        DWORD cch = MAX_PATH;
        const LSTATUS status = bValues ? RegEnumValueA(hKey, i, name, &cch, nullptr, nullptr, nullptr, nullptr)
                                       : RegEnumKeyExA(hKey, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) break;
        names.emplace_back(name, cch);
    }
    RegCloseKey(hKey);
    return names;
}

inline std::vector<std::string> SubkeyNames(const std::string& key) { return Names(key, false); }
inline std::vector<std::string> ValueNames(const std::string& key) { return Names(key, true); }

// Writes a string value, creating the key as needed.
inline LSTATUS WriteString(const std::string& key, const char* szValue, const std::string& text) {
    // The size includes the terminator: "abc" is stored as 4 bytes.
    return RegSetKeyValueA(HKEY_CLASSES_ROOT, key.c_str(), szValue, REG_SZ, text.c_str(),
                           static_cast<DWORD>(text.size() + 1));
}

inline void DeleteTree(const std::string& key) { RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str()); }
