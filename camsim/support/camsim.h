// Test-support library of the simulated camera: declares the cameras a test
// sees in the video input device category, drives the simulated driver's
// control code (current size, injected failures, width-0 replies, raw state
// replies) and reads back what the driver received (log, last frame, state,
// counters) and how many capture filters are alive.
//
//   camsim::Cameras cams({{"Tevuro Virtual Camera", 640, 480}, {"Other", 320, 240}});
//   cams[1].FailNext(IOCTL_CAMERA_SET_PARAMETER, 1);
//   ... run the code under test ...
//   EXPECT_EQ(cams[0].Log().at(0).Words(), std::vector<int32_t>(8, 0));
//   EXPECT_EQ(camsim::LiveFilters(), 0);
//
// Failures of the bench itself (driver not reachable, registry refused) throw
// std::runtime_error. Call from a thread where COM may be used; the library
// initialises COM for its own calls when the thread has not.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "camera_protocol.h"
#include "camsim_control.h"

namespace camsim {

// The friendly name the renderer looks for by default.
constexpr const char* kDefaultName = "Tevuro Virtual Camera";
constexpr int kMaxCameras = CAMSIM_CAMERA_COUNT;

// How a camera's capture filter behaves when bound.
enum class Variant {
    Normal,     // IKsObject hands out the camera device's handle
    NoKsObject, // QueryInterface(IID_IKsObject) fails
    DeadHandle, // IKsObject hands out a handle on which every request fails
    Unbindable, // listed, but binding its filter fails and gives no filter
};

// One camera as a test declares it.
struct CameraSpec {
    CameraSpec(const char* name, int32_t width = 640, int32_t height = 480, Variant variant = Variant::Normal);
    CameraSpec(const wchar_t* name, int32_t width = 640, int32_t height = 480, Variant variant = Variant::Normal);

    std::wstring name; // "FriendlyName" in the device's property bag
    int32_t width;     // current output size the driver reports
    int32_t height;
    Variant variant;
};

// One protocol request as the driver received it.
struct LogEntry {
    uint32_t code;
    uint32_t inputLength;
    uint32_t outputLength;
    bool succeeded;
    bool injected;     // failed by FailNext
    uint8_t input[32]; // the first bytes of the input, zero beyond inputLength

    // The input's 32-bit words, as far as it reached (at most 8): a state
    // query gives 8 words, a set command its code and then its values.
    std::vector<int32_t> Words() const;
};

// One camera device of the driver, \\.\ZeloCamSimN. Cheap to copy; every call
// is one control request to the driver.
class Camera {
public:
    explicit Camera(int index);

    int Index() const { return m_nIndex; }
    std::wstring DevicePath() const;

    // The size the next state replies report, until a default-size or
    // custom-size command is accepted.
    void SetCurrentSize(int32_t width, int32_t height) const;
    // Stores the settings as given, without a log entry; the current size
    // follows them (custom size when useCustomSize is nonzero, else the size
    // of defaultSizeIndex).
    void SetSettings(int32_t defaultSizeIndex, int32_t defaultFps, int32_t useCustomSize, int32_t customWidth,
                     int32_t customHeight) const;
    // The next count requests of code fail (one of the three IOCTL_CAMERA_*
    // codes). For IOCTL_CAMERA_SET_PARAMETER, parameterCode nonzero limits it
    // to that parameter code. A count of 0 cancels.
    void FailNext(uint32_t code, uint32_t count, uint32_t parameterCode = 0) const;
    // State replies carry CurrentWidth 0 (other fields as usual) while on.
    void SetWidthZeroReplies(bool on) const;
    // The next state query the driver answers (not refused, not failed by
    // FailNext) gets these bytes as they are, in place of the camera's
    // state; the queries after it get the state again.
    void AnswerNextStateQueryWith(const std::array<uint8_t, 32>& reply) const;

    // The driver's own view; State().CurrentWidth is the real width also
    // while width-0 replies are on.
    CAMSIM_INFO Info() const;
    CAMERA_STATE State() const;
    // Every protocol request since the last clear (the latest
    // CAMSIM_LOG_CAPACITY of them), oldest first.
    std::vector<LogEntry> Log() const;
    // The entries from sequence number `first` on (entries are numbered from
    // 0 since the last clear); *pFirst receives the number of the first entry
    // returned, beyond `first` when older ones were already dropped.
    std::vector<LogEntry> LogFrom(uint32_t first, uint32_t* pFirst) const;
    void ClearLog() const;
    // The last frame the driver accepted; empty when none was. Read in
    // pieces: call it while no frame is on its way to this camera.
    std::vector<uint8_t> LastFrame() const;
    // Back to the driver's defaults (640 x 480, index 4, 30 fps, no log).
    void Reset() const;

    // One request on this camera's device, on a handle of its own; returns
    // DeviceIoControl's result.
    BOOL Send(DWORD code, const void* input, DWORD inputLength, void* output, DWORD outputLength,
              DWORD* returned = nullptr) const;

    // One CAMSIM_OP_* request; throws when the driver refuses it.
    void Control(uint32_t operation, std::initializer_list<int32_t> values, void* output = nullptr,
                 DWORD outputLength = 0, DWORD* returned = nullptr) const;

private:
    int m_nIndex;
};

// The cameras present while it lives, in enumeration order: camera i of the
// list is driver device i. Construction removes every camera an earlier test
// left, resets all driver devices, installs or starts the driver when needed
// and registers the listed cameras; destruction removes them again.
class Cameras {
public:
    Cameras(); // no camera at all
    Cameras(std::initializer_list<CameraSpec> cameras);
    explicit Cameras(const std::vector<CameraSpec>& cameras);
    ~Cameras();
    Cameras(const Cameras&) = delete;
    Cameras& operator=(const Cameras&) = delete;

    size_t size() const { return m_nCount; }
    Camera operator[](size_t i) const;

private:
    size_t m_nCount = 0;
};

// One normal camera with the default name and the given current size.
class CameraWith : public Cameras {
public:
    CameraWith(int32_t width, int32_t height, Variant variant = Variant::Normal)
        : Cameras({CameraSpec(kDefaultName, width, height, variant)}) {}
    Camera camera() const { return (*this)[0]; }
};

// Capture filters alive in this process, and the references held on them.
struct FilterCounts {
    long live;
    long references;
};
FilterCounts FilterObjects();
long LiveFilters();

// Installation: copies the driver into the prefix's drivers directory,
// creates and starts its service and registers the capture filter's class.
// EnsureRunning only starts the service (it dies with its wineserver) unless
// something is missing or the prefix holds another build's driver or filter
// registration; then it installs. Uninstall removes cameras, service, files
// and class.
void Install();
void EnsureRunning();
void Uninstall();
// Removes every camera of the simulated driver from the video input category.
void RemoveAllCameras();

} // namespace camsim
