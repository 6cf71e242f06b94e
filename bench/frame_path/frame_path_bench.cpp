// Frames per second through IZeloRenderConfig::SendFrameToDriverEx into the
// simulated camera, 1280 x 720 into 640 x 480 with keep-aspect, beside the
// bare resize of the same frame with the same arguments, measured in the
// same run. Prints both and the ratio of their times per frame.
#include <windows.h>
#include <wrl/client.h>

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "ZeloFilter.h"
#include "camera_feed_renderer.h"
#include "camera_protocol.h"
#include "camsim.h"
#include "frame_fitting.h"
#include "ippi_resize.h"

using Microsoft::WRL::ComPtr;

namespace {

// The source is 16:9 and the camera 4:3, so no single scale factor fills both dimensions: 640 /
// 1280 is 0.5, while 480 / 720 is about 0.67. The frame has to be fitted, not just scaled.
constexpr int32_t kFrameWidth = 1280;
constexpr int32_t kFrameHeight = 720;
constexpr int32_t kCameraWidth = 640;
constexpr int32_t kCameraHeight = 480;
constexpr int kBatches = 5;
// With five batches, each measurement takes at least 2.5 s. The six in main therefore take at
// least 15 s.
constexpr double kBatchSeconds = 0.5;

double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

// Best time per call over several batches of about kBatchSeconds each; the
// best batch is the one least disturbed by the rest of the machine.
template <typename F>
double SecondsPerCall(F call) {
    // A start value above any real time, so the first batch always replaces it.
    double best = 1e30;
    for (int b = 0; b < kBatches; ++b) {
        long calls = 0;
        const double start = Now();
        double elapsed = 0;
        // The body runs before the time is tested, so calls is at least 1 at the division, even
        // when one call outlasts the batch. A 2 ms call gives about 250 calls per batch. The clock
        // is read after each call, and that small cost is part of the result.
        do {
            call();
            ++calls;
            elapsed = Now() - start;
        } while (elapsed < kBatchSeconds);
        best = std::min(best, elapsed / calls);
    }
    return best;
}

// The three requests the frame operation makes for one fitted frame, on a
// handle of our own to the same camera device: the state query, the
// frame-size command and the frame itself.
class CDriverCalls {
public:
    // Both share flags are needed for this handle to coexist with another one open for reading and
    // writing on the device. Without FILE_FLAG_OVERLAPPED each request is synchronous, so the
    // timings cover its completion. A failed open is kept as INVALID_HANDLE_VALUE and shows
    // through Opened().
    explicit CDriverCalls(const camsim::Camera& camera)
        : m_hDevice(CreateFileW(camera.DevicePath().c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr)),
          m_Frame(static_cast<size_t>(kCameraWidth) * 3 * kCameraHeight) {}
    ~CDriverCalls() {
        if (m_hDevice != INVALID_HANDLE_VALUE) CloseHandle(m_hDevice);
    }
    CDriverCalls(const CDriverCalls&) = delete;
    CDriverCalls& operator=(const CDriverCalls&) = delete;

    bool Opened() const { return m_hDevice != INVALID_HANDLE_VALUE; }
    // One structure serves as input and output. The answer is discarded, since only the success
    // and the duration of the request matter here.
    bool QueryState() {
        DWORD returned = 0;
        CAMERA_STATE state = {};
        return DeviceIoControl(m_hDevice, IOCTL_CAMERA_GET_STATE, &state, sizeof(state), &state, sizeof(state),
                               &returned, nullptr) != FALSE;
    }
    bool SendFrameSize() {
        DWORD returned = 0;
        CAMERA_PARAMETER size = {CAMERA_PARAM_FRAME_SIZE, kCameraWidth, kCameraHeight, 0};
        return DeviceIoControl(m_hDevice, IOCTL_CAMERA_SET_PARAMETER, &size,
                               CameraParameterLength(CAMERA_PARAM_FRAME_SIZE), nullptr, 0, &returned, nullptr) != FALSE;
    }
    // Sends 640 * 3 * 480 = 921600 bytes, all zero since the vector was created. A row of 1920
    // bytes is already a multiple of 4, so it needs no padding.
    bool SendFrame() {
        DWORD returned = 0;
        return DeviceIoControl(m_hDevice, IOCTL_CAMERA_SEND_FRAME, m_Frame.data(), static_cast<DWORD>(m_Frame.size()),
                               nullptr, 0, &returned, nullptr) != FALSE;
    }
    // The three in the frame operation's order.
    bool SendOneFrame() { return QueryState() && SendFrameSize() && SendFrame(); }
    int32_t FrameLength() const { return static_cast<int32_t>(m_Frame.size()); }

private:
    const HANDLE m_hDevice;
    std::vector<uint8_t> m_Frame;
};

std::vector<uint8_t> PatternFrame(int32_t stride) {
    std::vector<uint8_t> frame(static_cast<size_t>(stride) * kFrameHeight);
    // Multiplying by 7 alone would repeat every 256 bytes. The shifted term changes the pattern
    // every 2048 bytes: byte 0 is 0, byte 2048 is 1. The result is the same on every run.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 7) ^ (i >> 11));
    return frame;
}

} // namespace

int main() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    int status = 1;
    try {
        camsim::CameraWith camera(kCameraWidth, kCameraHeight);
        HRESULT hr = S_OK;
        CUnknown* pUnknown = CCameraFeedRenderer::CreateInstance(nullptr, &hr);
        ComPtr<IZeloRenderConfig> config;
        if (pUnknown != nullptr && SUCCEEDED(hr)) {
            hr = pUnknown->NonDelegatingQueryInterface(IID_IZeloRenderConfig,
                                                       reinterpret_cast<void**>(config.GetAddressOf()));
        } else {
            delete pUnknown;
            hr = FAILED(hr) ? hr : E_OUTOFMEMORY;
        }
        int32_t srcStride = 0, dstStride = 0, bufferLength = 0;
        FrameFit fit{};
        if (SUCCEEDED(hr) &&
            (!CameraRowLengthChecked(kFrameWidth, &srcStride) || !CameraRowLengthChecked(kCameraWidth, &dstStride) ||
             !FrameBufferLengthChecked(kCameraWidth, kCameraHeight, &bufferLength) ||
             !FitFrame(kFrameWidth, kFrameHeight, kCameraWidth, kCameraHeight, dstStride, true, &fit))) {
            hr = E_UNEXPECTED;
        }
        if (SUCCEEDED(hr)) hr = config->SetResizeParam(0, 1);
        if (SUCCEEDED(hr)) {
            std::vector<uint8_t> frame = PatternFrame(srcStride);
            hr = config->SendFrameToDriverEx(frame.data(), kFrameWidth, kFrameHeight);
            if (FAILED(hr)) fprintf(stderr, "bench: the camera refused the first frame: 0x%08lX\n", hr);
        }
        if (SUCCEEDED(hr)) {
            std::vector<uint8_t> frame = PatternFrame(srcStride);
            std::vector<uint8_t> buffer(static_cast<size_t>(bufferLength));
            HRESULT hrLoop = S_OK;
            const double path = SecondsPerCall([&] {
                const HRESULT hrFrame = config->SendFrameToDriverEx(frame.data(), kFrameWidth, kFrameHeight);
                if (FAILED(hrFrame)) hrLoop = hrFrame;
            });
            const IppiSize srcSize = {kFrameWidth, kFrameHeight};
            const IppiRect srcRoi = {0, 0, kFrameWidth, kFrameHeight};
            const IppiSize dstSize = {kCameraWidth, kCameraHeight};
            IppStatus resizeStatus = ippStsNoErr;
            const double resize = SecondsPerCall([&] {
                resizeStatus = ippiResize_8u_C3R(frame.data(), srcSize, srcStride, srcRoi, buffer.data() + fit.offset,
                                                 dstStride, dstSize, fit.xFactor, fit.yFactor, fit.interpolation);
            });
            CDriverCalls driver(camera.camera());
            bool driverOk = driver.Opened();
            const double stateQuery = SecondsPerCall([&] { driverOk = driver.QueryState() && driverOk; });
            const double frameSize = SecondsPerCall([&] { driverOk = driver.SendFrameSize() && driverOk; });
            const double frameSend = SecondsPerCall([&] { driverOk = driver.SendFrame() && driverOk; });
            const double calls = SecondsPerCall([&] { driverOk = driver.SendOneFrame() && driverOk; });
            const CAMSIM_INFO info = camera.camera().Info();
            printf("1280 x 720 -> 640 x 480, keep-aspect (factors %.4f x %.4f, offset %d bytes, mode %d)\n",
                   fit.xFactor, fit.yFactor, static_cast<int>(fit.offset), fit.interpolation);
            printf("SendFrameToDriverEx into the simulated camera: %.3f ms/frame, %.1f frames/s\n", path * 1e3,
                   1.0 / path);
            printf("ippiResize_8u_C3R alone:                      %.3f ms/frame, %.1f frames/s\n", resize * 1e3,
                   1.0 / resize);
            printf(
                "the three driver calls alone, in turn: %.3f ms/frame; each repeated by itself: state query "
                "%.3f, frame size %.3f, %d-byte frame %.3f\n",
                calls * 1e3, stateQuery * 1e3, frameSize * 1e3, driver.FrameLength(), frameSend * 1e3);
            printf("ratio whole path / resize alone: %.2f (goal <= 1.30)\n", path / resize);
            printf("ratio whole path / (resize + driver calls): %.2f\n", path / (resize + calls));
            printf("frames accepted by the camera: %lu of %lu\n",
                   static_cast<unsigned long>(info.Accepted[CAMSIM_SEND_FRAME]),
                   static_cast<unsigned long>(info.Requests[CAMSIM_SEND_FRAME]));
            if (FAILED(hrLoop) || resizeStatus != ippStsNoErr || !driverOk) {
                fprintf(stderr, "bench: a frame failed (0x%08lX), the resize failed (%d) or a driver call failed\n",
                        hrLoop, resizeStatus);
            } else {
                status = 0;
            }
        }
    } catch (const std::runtime_error& e) {
        fprintf(stderr, "bench: simulated camera: %s\n", e.what());
    }
    CoUninitialize();
    return status;
}
