// Helpers shared by the parts of the test-support library.
#pragma once

#include <windows.h>

#include <string>

namespace camsim {

// Throws std::runtime_error with the message and the Windows or COM code.
[[noreturn]] void Fail(const char* message, DWORD code);

// Initialises COM on this thread for the scope unless it already is.
class ComScope {
public:
    ComScope();
    ~ComScope();
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool m_bInitialised;
};

const CLSID& FilterClsid();
// HKEY_CLASSES_ROOT-relative key of the video input category's device instances.
std::wstring CategoryInstanceKey();

} // namespace camsim
