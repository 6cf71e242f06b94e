#include "camsim.h"

#include <dshow.h>
#include <wrl/client.h>

#include <cstring>
#include <stdexcept>

#include "camsim_filter_ids.h"
#include "camsim_internal.h"

namespace camsim {

namespace {

std::wstring Widen(const char* text) {
    // With a length of -1 the count includes the terminator, so "Cam" gives 4. The string is sized
    // for that, filled by the second call and then cut back to 3 characters.
    int cch = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (cch <= 0) Fail("camsim: friendly name is not UTF-8", GetLastError());
    std::wstring wide(static_cast<size_t>(cch), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], cch);
    wide.resize(static_cast<size_t>(cch - 1));
    return wide;
}

DWORD VariantValue(Variant variant) {
    switch (variant) {
    case Variant::NoKsObject:
        return CAMSIM_VARIANT_NO_KSOBJECT;
    case Variant::DeadHandle:
        return CAMSIM_VARIANT_DEAD_HANDLE;
    case Variant::Unbindable:
        return CAMSIM_VARIANT_UNBINDABLE;
    default:
        return CAMSIM_VARIANT_NORMAL;
    }
}

// The instance key names sort in declaration order, which is the order in
// which the system device enumerator lists a category's devices.
std::wstring InstanceName(size_t index) { return L"ZeloCamSim " + std::to_wstring(index); }

void RegisterCamera(size_t index, const CameraSpec& config) {
    ComScope com;
    Microsoft::WRL::ComPtr<IFilterMapper2> pMapper; // released before COM is left
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  reinterpret_cast<void**>(pMapper.GetAddressOf()));
    if (FAILED(hr)) Fail("camsim: no filter mapper", static_cast<DWORD>(hr));
    REGFILTER2 rf2 = {};
    rf2.dwVersion = 1;
    rf2.dwMerit = MERIT_DO_NOT_USE;
    rf2.cPins = 0;
    rf2.rgPins = nullptr;
    std::wstring instance = InstanceName(index);
    hr = pMapper->RegisterFilter(FilterClsid(), config.name.c_str(), nullptr, &CLSID_VideoInputDeviceCategory,
                                 instance.c_str(), &rf2);
    if (FAILED(hr)) Fail("camsim: RegisterFilter failed", static_cast<DWORD>(hr));

    std::wstring key = CategoryInstanceKey() + L"\\" + instance;
    HKEY hKey = nullptr;
    LONG err = RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_SET_VALUE, &hKey);
    if (err != ERROR_SUCCESS) Fail("camsim: device key missing after RegisterFilter", static_cast<DWORD>(err));
    DWORD camera = static_cast<DWORD>(index);
    DWORD variant = VariantValue(config.variant);
    err = RegSetValueExW(hKey, CAMSIM_BAG_CAMERA, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&camera), sizeof(camera));
    if (err == ERROR_SUCCESS)
        err = RegSetValueExW(hKey, CAMSIM_BAG_VARIANT, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&variant),
                             sizeof(variant));
    RegCloseKey(hKey);
    if (err != ERROR_SUCCESS) Fail("camsim: cannot write the device's values", static_cast<DWORD>(err));
}

class DeviceHandle {
public:
    explicit DeviceHandle(const std::wstring& path)
        : m_h(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr)) {
        // Throwing from the constructor means the destructor never runs on an invalid handle, so
        // get() can rely on an open device.
        if (m_h == INVALID_HANDLE_VALUE) Fail("camsim: cannot open the camera device", GetLastError());
    }
    ~DeviceHandle() { CloseHandle(m_h); }
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;
    HANDLE get() const { return m_h; }

private:
    HANDLE m_h;
};

} // namespace

CameraSpec::CameraSpec(const char* name, int32_t w, int32_t h, Variant v)
    : name(Widen(name)), width(w), height(h), variant(v) {}

CameraSpec::CameraSpec(const wchar_t* name, int32_t w, int32_t h, Variant v)
    : name(name), width(w), height(h), variant(v) {}

std::vector<int32_t> LogEntry::Words() const {
    // Limits the length to the 32 bytes kept and drops a partial last word: an input of 10 bytes
    // gives 2 words, one of 40 bytes gives 8.
    size_t n = (inputLength < sizeof(input) ? inputLength : sizeof(input)) / sizeof(int32_t);
    std::vector<int32_t> words(n);
    if (n) std::memcpy(words.data(), input, n * sizeof(int32_t));
    return words;
}

Camera::Camera(int index) : m_nIndex(index) {
    if (index < 0 || index >= kMaxCameras) throw std::out_of_range("camsim: no such camera device");
}

std::wstring Camera::DevicePath() const { return L"" CAMSIM_DEVICE_PATH_PREFIX + std::to_wstring(m_nIndex); }

BOOL Camera::Send(DWORD code, const void* input, DWORD inputLength, void* output, DWORD outputLength,
                  DWORD* returned) const {
    // Failure to open the device throws, while a refused request is reported through the return
    // value. Callers that expect a refusal can therefore use Send directly instead of Control.
    DeviceHandle device(DevicePath());
    // DeviceIoControl requires somewhere to store the count when no OVERLAPPED is given, so a
    // local receives it even if the caller passed no pointer.
    DWORD count = 0;
    BOOL ok = DeviceIoControl(device.get(), code, const_cast<void*>(input), inputLength, output, outputLength, &count,
                              nullptr);
    if (returned != nullptr) *returned = count;
    return ok;
}

void Camera::Control(uint32_t operation, std::initializer_list<int32_t> values, void* output, DWORD outputLength,
                     DWORD* returned) const {
    // Zeroed first, so value slots the operation does not use reach the driver as 0.
    CAMSIM_CONTROL c = {};
    c.Operation = operation;
    size_t i = 0;
    for (int32_t v : values) c.Value[i++] = v;
    if (!Send(IOCTL_CAMSIM_CONTROL, &c, sizeof(c), output, outputLength, returned))
        Fail("camsim: control request refused", GetLastError());
}

void Camera::SetCurrentSize(int32_t width, int32_t height) const {
    Control(CAMSIM_OP_SET_CURRENT_SIZE, {width, height});
}

void Camera::SetSettings(int32_t defaultSizeIndex, int32_t defaultFps, int32_t useCustomSize, int32_t customWidth,
                         int32_t customHeight) const {
    Control(CAMSIM_OP_SET_SETTINGS, {defaultSizeIndex, defaultFps, useCustomSize, customWidth, customHeight});
}

void Camera::FailNext(uint32_t code, uint32_t count, uint32_t parameterCode) const {
    Control(CAMSIM_OP_FAIL_NEXT,
            {static_cast<int32_t>(code), static_cast<int32_t>(parameterCode), static_cast<int32_t>(count)});
}

void Camera::SetWidthZeroReplies(bool on) const { Control(CAMSIM_OP_WIDTH_ZERO, {on ? 1 : 0}); }

void Camera::AnswerNextStateQueryWith(const std::array<uint8_t, 32>& reply) const {
    CAMSIM_STATE_REPLY next = {};
    next.Operation = CAMSIM_OP_NEXT_STATE_REPLY;
    std::memcpy(next.Reply, reply.data(), sizeof(next.Reply));
    if (!Send(IOCTL_CAMSIM_CONTROL, &next, sizeof(next), nullptr, 0))
        Fail("camsim: control request refused", GetLastError());
}

CAMSIM_INFO Camera::Info() const {
    CAMSIM_INFO info = {};
    Control(CAMSIM_OP_GET_INFO, {}, &info, sizeof(info));
    return info;
}

CAMERA_STATE Camera::State() const { return Info().State; }

std::vector<LogEntry> Camera::Log() const {
    uint32_t first = 0;
    return LogFrom(0, &first);
}

std::vector<LogEntry> Camera::LogFrom(uint32_t first, uint32_t* pFirst) const {
    std::vector<uint8_t> buffer(sizeof(CAMSIM_LOG_HEADER) + CAMSIM_LOG_CAPACITY * sizeof(CAMSIM_LOG_ENTRY));
    Control(CAMSIM_OP_READ_LOG, {static_cast<int32_t>(first)}, buffer.data(), static_cast<DWORD>(buffer.size()));
    CAMSIM_LOG_HEADER header;
    std::memcpy(&header, buffer.data(), sizeof(header));
    *pFirst = header.First;
    std::vector<LogEntry> log;
    log.reserve(header.Count);
    for (uint32_t n = 0; n < header.Count; ++n) {
        CAMSIM_LOG_ENTRY raw;
        std::memcpy(&raw, buffer.data() + sizeof(header) + n * sizeof(raw), sizeof(raw));
        LogEntry entry = {};
        entry.code = raw.Code;
        entry.inputLength = raw.InputLength;
        entry.outputLength = raw.OutputLength;
        entry.succeeded = (raw.Flags & CAMSIM_LOG_SUCCEEDED) != 0;
        entry.injected = (raw.Flags & CAMSIM_LOG_INJECTED) != 0;
        std::memcpy(entry.input, raw.Input, sizeof(entry.input));
        log.push_back(entry);
    }
    return log;
}

void Camera::ClearLog() const { Control(CAMSIM_OP_CLEAR_LOG, {}); }

std::vector<uint8_t> Camera::LastFrame() const {
    // The length is read once here and the pieces are separate requests, so a frame arriving in
    // between could change what they return.
    CAMSIM_INFO info = Info();
    std::vector<uint8_t> frame;
    if (!info.HasFrame) return frame;
    frame.resize(static_cast<size_t>(info.LastFrameLength));
    const size_t chunk = 1 << 20;
    for (size_t offset = 0; offset < frame.size(); offset += chunk) {
        // The last piece is whatever remains. A frame of 2,500,000 bytes is read as 1,048,576 at
        // offset 0, the same at 1,048,576 and 402,848 at 2,097,152.
        DWORD want = static_cast<DWORD>(frame.size() - offset < chunk ? frame.size() - offset : chunk);
        DWORD got = 0;
        Control(CAMSIM_OP_READ_FRAME, {static_cast<int32_t>(offset)}, frame.data() + offset, want, &got);
        if (got != want) Fail("camsim: short frame read", 0);
    }
    return frame;
}

void Camera::Reset() const { Control(CAMSIM_OP_RESET, {0}); }

Cameras::Cameras() : Cameras(std::vector<CameraSpec>()) {}

// The explicit vector selects the constructor below, which does the work for each form.
Cameras::Cameras(std::initializer_list<CameraSpec> cameras) : Cameras(std::vector<CameraSpec>(cameras)) {}

Cameras::Cameras(const std::vector<CameraSpec>& cameras) {
    // Checked before anything is touched, so an oversized list leaves the registry and the driver
    // as they were.
    if (cameras.size() > static_cast<size_t>(kMaxCameras)) throw std::out_of_range("camsim: too many cameras");
    EnsureRunning();
    RemoveAllCameras();
    // The value 1, where Camera::Reset sends 0, resets every driver device, so one request through
    // device 0 is enough. It must come before the loop, or it would undo the sizes set there.
    Camera(0).Control(CAMSIM_OP_RESET, {1});
    for (size_t i = 0; i < cameras.size(); ++i) {
        RegisterCamera(i, cameras[i]);
        Camera(static_cast<int>(i)).SetCurrentSize(cameras[i].width, cameras[i].height);
        // Raised only after camera i is both registered and sized. If a step throws, the
        // destructor does not run, and keys already written stay until the next RemoveAllCameras.
        m_nCount = i + 1;
    }
}

Cameras::~Cameras() {
    try {
        // Takes the cameras out of enumeration before their devices are reset. If removal throws,
        // the reset is skipped.
        RemoveAllCameras();
        Camera(0).Control(CAMSIM_OP_RESET, {1});
    } catch (const std::exception&) {
        // A destructor cannot report; the next Cameras starts clean anyway.
    }
}

Camera Cameras::operator[](size_t i) const {
    if (i >= m_nCount) throw std::out_of_range("camsim: no such camera in this test");
    return Camera(static_cast<int>(i));
}

FilterCounts FilterObjects() {
    FilterCounts counts = {0, 0};
    // Not loaded in this process: no filter can be alive here.
    HMODULE hFilter = GetModuleHandleW(CAMSIM_FILTER_DLL_NAME);
    // GetModuleHandleW neither loads the DLL nor adds a reference to it, so asking for the counts
    // does not affect whether COM can unload the filter.
    if (hFilter == nullptr) return counts;
    auto pfnCounts = reinterpret_cast<PFN_CAMSIM_FILTER_COUNTS>(
        reinterpret_cast<void*>(GetProcAddress(hFilter, CAMSIM_FILTER_COUNTS_EXPORT)));
    if (pfnCounts == nullptr) Fail("camsim: filter DLL without its counts export", GetLastError());
    pfnCounts(&counts.live, &counts.references);
    return counts;
}

long LiveFilters() { return FilterObjects().live; }

} // namespace camsim
