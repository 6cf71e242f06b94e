// Installation of the simulated camera into the Wine prefix: the driver's
// file and service, the capture filter's class, and removal of both.
#include <windows.h>
#include <dshow.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "camsim.h"
#include "camsim_filter_ids.h"
#include "camsim_internal.h"

namespace camsim {

namespace {

const wchar_t kDriverFile[] = L"\\drivers\\" CAMSIM_SERVICE_NAME ".sys";

// Where the build put the driver and the filter DLL (a Windows path).
std::wstring BinDir() { return CAMSIM_BIN_DIR_W; }

class ServiceHandle {
public:
    // Accepts null, which is what OpenServiceW returns when the service does not exist. Install,
    // EnsureRunning and Uninstall test get() to tell the cases apart.
    explicit ServiceHandle(SC_HANDLE h) : m_h(h) {}
    ~ServiceHandle() {
        if (m_h != nullptr) CloseServiceHandle(m_h);
    }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    SC_HANDLE get() const { return m_h; }

private:
    SC_HANDLE m_h;
};

SC_HANDLE OpenManager() {
    SC_HANDLE h = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (h == nullptr) Fail("camsim: cannot open the service manager", GetLastError());
    return h;
}

DWORD ServiceState(SC_HANDLE hService) {
    SERVICE_STATUS status = {};
    if (!QueryServiceStatus(hService, &status)) Fail("camsim: cannot query the driver service", GetLastError());
    return status.dwCurrentState;
}

void WaitForState(SC_HANDLE hService, DWORD state) {
    // Polls up to 200 times at 50 ms, about 10 seconds in all. The check after the loop is needed
    // because the loop also ends when the tries run out. The code passed to Fail there is the
    // state waited for, not a system error.
    for (int i = 0; i < 200 && ServiceState(hService) != state; ++i) Sleep(50);
    if (ServiceState(hService) != state) Fail("camsim: driver service did not reach its state", state);
}

void StartDriver(SC_HANDLE hService) {
    if (ServiceState(hService) == SERVICE_RUNNING) return;
    // Another process may start the service between the query and this call, so "already running"
    // is accepted. StartServiceW can return while the start is still pending, hence the wait.
    if (!StartServiceW(hService, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
        Fail("camsim: cannot start the driver service", GetLastError());
    WaitForState(hService, SERVICE_RUNNING);
}

void StopDriver(SC_HANDLE hService) {
    // A stopped service rejects a stop request, so this case returns early instead of failing.
    if (ServiceState(hService) == SERVICE_STOPPED) return;
    SERVICE_STATUS status = {};
    if (!ControlService(hService, SERVICE_CONTROL_STOP, &status))
        Fail("camsim: cannot stop the driver service", GetLastError());
    WaitForState(hService, SERVICE_STOPPED);
}

// The drivers directories the driver host may load from: system32's (which
// services.exe reads to pick the host), and on a 64-bit prefix also
// syswow64's, where the 32-bit host loads it from.
std::vector<std::wstring> DriverPaths() {
    std::vector<std::wstring> paths;
    WCHAR dir[MAX_PATH];
    UINT cch = GetSystemDirectoryW(dir, MAX_PATH);
    // Zero means failure, and a value of MAX_PATH or more is the size that would have been needed,
    // with nothing usable in dir.
    if (cch == 0 || cch >= MAX_PATH) Fail("camsim: no system directory", GetLastError());
    // The system32 path must stay first, because Install gives targets[0] to the service manager
    // as the driver's image path.
    paths.push_back(std::wstring(dir) + kDriverFile);
    cch = GetSystemWow64DirectoryW(dir, MAX_PATH);
    // The call returns 0 on a 32-bit system, which has no such directory. That is no error and
    // leaves a single path.
    if (cch != 0 && cch < MAX_PATH) paths.push_back(std::wstring(dir) + kDriverFile);
    return paths;
}

// A 32-bit process on a 64-bit prefix sees syswow64 in place of system32
// unless redirection is off.
class NoRedirection {
public:
    // Where redirection cannot be switched off, m_bOff stays false and the destructor has nothing
    // to restore.
    NoRedirection() : m_bOff(Wow64DisableWow64FsRedirection(&m_pOld) != FALSE) {}
    ~NoRedirection() {
        if (m_bOff) Wow64RevertWow64FsRedirection(m_pOld);
    }
    NoRedirection(const NoRedirection&) = delete;
    NoRedirection& operator=(const NoRedirection&) = delete;

private:
    // Must be declared before m_bOff. Members are initialised in declaration order, so in the
    // other order this null would overwrite the value that the call in m_bOff's initialiser had
    // just saved.
    PVOID m_pOld = nullptr;
    bool m_bOff;
};

std::wstring FilterPath() { return BinDir() + L"\\" CAMSIM_FILTER_DLL_NAME; }

HRESULT CallFilterEntry(const char* entry) {
    HMODULE hFilter = LoadLibraryW(FilterPath().c_str());
    if (hFilter == nullptr) Fail("camsim: cannot load the capture filter DLL", GetLastError());
    auto pfn = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(GetProcAddress(hFilter, entry)));
    // A missing entry point becomes a failure code, so the DLL is still freed and the caller
    // reports the error.
    HRESULT hr = pfn != nullptr ? pfn() : E_NOINTERFACE;
    FreeLibrary(hFilter);
    return hr;
}

// The class is registered with this build's DLL.
bool FilterRegistered() {
    WCHAR path[MAX_PATH] = {};
    DWORD cb = sizeof(path) - sizeof(WCHAR);
    if (RegGetValueW(HKEY_CLASSES_ROOT, L"CLSID\\" CAMSIM_FILTER_CLSID_TEXT L"\\InprocServer32", nullptr, RRF_RT_REG_SZ,
                     nullptr, path, &cb) != ERROR_SUCCESS)
        return false;
    std::vector<WCHAR> full(MAX_PATH);
    DWORD cch = GetFullPathNameW(FilterPath().c_str(), MAX_PATH, full.data(), nullptr);
    return cch != 0 && cch < MAX_PATH && lstrcmpiW(path, full.data()) == 0;
}

std::vector<char> FileBytes(const std::wstring& path) {
    std::vector<char> bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return bytes;
    LARGE_INTEGER size = {};
    // Files that are empty or reach 64 MiB (1 << 26 bytes) give an empty result, as do a missing
    // file and a short read.
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0 && size.QuadPart < (1 << 26)) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (!ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())
            bytes.clear();
    }
    CloseHandle(h);
    return bytes;
}

// Every drivers directory holds this build's driver.
bool DriverCurrent() {
    std::vector<char> built = FileBytes(BinDir() + L"\\" CAMSIM_SERVICE_NAME ".sys");
    // This has to fail here: a driver missing from the prefix also reads as empty, and two empty
    // results would compare as equal.
    if (built.empty()) Fail("camsim: the build has no driver file", ERROR_FILE_NOT_FOUND);
    NoRedirection noRedirection;
    for (const std::wstring& target : DriverPaths())
        if (FileBytes(target) != built) return false;
    return true;
}

} // namespace

[[noreturn]] void Fail(const char* message, DWORD code) {
    char text[256];
    // Pads the code to eight hex digits, so error 5 ends the message with "(0x00000005)". Longer
    // messages are cut to fit the buffer.
    std::snprintf(text, sizeof(text), "%s (0x%08lx)", message, static_cast<unsigned long>(code));
    throw std::runtime_error(text);
}

// S_FALSE, for a thread already initialised this way, counts as success and needs its own
// CoUninitialize. If the thread uses the other threading model the call fails, COM is usable all
// the same, and the destructor must leave it alone.
ComScope::ComScope() : m_bInitialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

ComScope::~ComScope() {
    if (m_bInitialised) CoUninitialize();
}

const CLSID& FilterClsid() {
    static const CLSID clsid = [] {
        CLSID id = {};
        CLSIDFromString(const_cast<LPOLESTR>(CAMSIM_FILTER_CLSID_TEXT), &id);
        return id;
    }();
    return clsid;
}

std::wstring CategoryInstanceKey() {
    // A GUID in braces takes 38 characters plus the terminator, so 40 is enough.
    WCHAR category[40];
    StringFromGUID2(CLSID_VideoInputDeviceCategory, category, 40);
    return std::wstring(L"CLSID\\") + category + L"\\Instance";
}

void RemoveAllCameras() {
    std::wstring root = CategoryInstanceKey();
    HKEY hRoot = nullptr;
    // No Instance key means no device was ever registered in the category, so there is nothing to
    // remove.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, root.c_str(), 0, KEY_READ | KEY_WRITE, &hRoot) != ERROR_SUCCESS) return;
    // Collect first: deleting while enumerating shifts the indices.
    std::vector<std::wstring> ours;
    WCHAR name[256];
    for (DWORD i = 0;; ++i) {
        // Reset on each pass, because the call replaces it with the length of the name it found.
        DWORD cch = 256;
        if (RegEnumKeyExW(hRoot, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        WCHAR clsid[64] = {};
        DWORD cb = sizeof(clsid) - sizeof(WCHAR);
        // Cameras are recognised by the class they name, not by their key name, so other devices
        // in the category are left in place.
        if (RegGetValueW(hRoot, name, L"CLSID", RRF_RT_REG_SZ, nullptr, clsid, &cb) == ERROR_SUCCESS &&
            lstrcmpiW(clsid, CAMSIM_FILTER_CLSID_TEXT) == 0)
            ours.push_back(name);
    }
    for (const std::wstring& key : ours) {
        LONG err = RegDeleteTreeW(hRoot, key.c_str());
        if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND) {
            // The key has no owning object, so it must be closed by hand before Fail throws.
            RegCloseKey(hRoot);
            Fail("camsim: cannot remove a camera's device key", static_cast<DWORD>(err));
        }
    }
    RegCloseKey(hRoot);
}

void Install() {
    ServiceHandle manager(OpenManager());
    ServiceHandle existing(OpenServiceW(manager.get(), L"" CAMSIM_SERVICE_NAME, SERVICE_ALL_ACCESS));
    // The driver has to be stopped before its file is replaced, and the new file takes effect only
    // when the service starts again.
    if (existing.get() != nullptr) StopDriver(existing.get());

    std::vector<std::wstring> targets = DriverPaths();
    std::wstring source = BinDir() + L"\\" CAMSIM_SERVICE_NAME ".sys";
    {
        // Kept to this block because the setting applies to the whole thread and would also affect
        // the loading of the filter DLL further down.
        NoRedirection noRedirection;
        for (const std::wstring& target : targets)
            if (!CopyFileW(source.c_str(), target.c_str(), FALSE))
                Fail("camsim: cannot copy the driver into the prefix", GetLastError());
    }

    if (existing.get() != nullptr) {
        // Rewrites the configuration of an existing service too, so one that pointed elsewhere now
        // starts the file just copied.
        if (!ChangeServiceConfigW(existing.get(), SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                  targets[0].c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            Fail("camsim: cannot configure the driver service", GetLastError());
        StartDriver(existing.get());
    } else {
        ServiceHandle created(CreateServiceW(manager.get(), L"" CAMSIM_SERVICE_NAME, L"Zelo simulated camera",
                                             SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                                             SERVICE_ERROR_NORMAL, targets[0].c_str(), nullptr, nullptr, nullptr,
                                             nullptr, nullptr));
        if (created.get() == nullptr) Fail("camsim: cannot create the driver service", GetLastError());
        StartDriver(created.get());
    }

    HRESULT hr = CallFilterEntry("DllRegisterServer");
    if (FAILED(hr)) Fail("camsim: cannot register the capture filter", static_cast<DWORD>(hr));
}

void EnsureRunning() {
    {
        ServiceHandle manager(OpenManager());
        ServiceHandle service(OpenServiceW(manager.get(), L"" CAMSIM_SERVICE_NAME, SERVICE_ALL_ACCESS));
        // The service must exist, the class must point at this build's DLL and the driver files
        // must match byte for byte. If one test fails, the block closes its handles and a full
        // installation follows.
        if (service.get() != nullptr && FilterRegistered() && DriverCurrent()) {
            StartDriver(service.get());
            return;
        }
    }
    Install();
}

void Uninstall() {
    // Goes first, so no listed device is left naming a class that is about to be unregistered.
    RemoveAllCameras();
    ServiceHandle manager(OpenManager());
    ServiceHandle service(OpenServiceW(manager.get(), L"" CAMSIM_SERVICE_NAME, SERVICE_ALL_ACCESS));
    if (service.get() != nullptr) {
        // Stopping comes before deletion, because a service marked for deletion stays until it has
        // stopped and its handles are closed. It also releases the driver files removed below.
        StopDriver(service.get());
        if (!DeleteService(service.get())) Fail("camsim: cannot delete the driver service", GetLastError());
    }
    {
        NoRedirection noRedirection;
        for (const std::wstring& target : DriverPaths()) DeleteFileW(target.c_str());
    }
    HRESULT hr = CallFilterEntry("DllUnregisterServer");
    if (FAILED(hr)) Fail("camsim: cannot unregister the capture filter", static_cast<DWORD>(hr));
}

} // namespace camsim
