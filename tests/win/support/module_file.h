// Where the tests find the module, and small owners for what the type-library
// and version calls hand out.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

// A file of the build as Windows names it: the build passes its host path,
// which Wine reaches through drive Z:.
inline std::wstring WindowsPath(const wchar_t* pwszHostPath) {
    std::wstring path = std::wstring(L"Z:") + pwszHostPath;
    for (auto& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

inline std::wstring ModuleFile() { return WindowsPath(ZELO_MODULE_HOST_PATH); }

// A BSTR that a call handed out, freed at the end of its scope.
class Bstr {
public:
    Bstr() = default;
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(m_bstr); }
    BSTR* operator&() { return &m_bstr; }
    BSTR get() const { return m_bstr; }
    // The text, or "(null)" for no string, for readable comparisons.
    std::wstring text() const { return m_bstr ? std::wstring(m_bstr, SysStringLen(m_bstr)) : L"(null)"; }

private:
    BSTR m_bstr = nullptr;
};
