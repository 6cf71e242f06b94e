// The demo host: writes an interlaced-looking 720 x 576 test clip as an
// uncompressed AVI, plays it through Wine's File Source (Async.) and AVI
// Splitter into the Zelo renderer with de-interlacing and keep-aspect on,
// feeding a simulated 640 x 480 camera, and writes what the camera received
// as raw BGR frames for the demo script to turn into pictures.
//
//   zelo_demo.exe OUTPUT_DIRECTORY [FRAMES]
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ZeloFilter.h"
#include "avi_graph.h"
#include "avi_writer.h"
#include "camera_recorder.h"
#include "camsim.h"
#include "test_clip.h"

using Microsoft::WRL::ComPtr;

namespace {

// Rows of 720 pixels take 2160 bytes, already a multiple of 4. The clip is 5:4 and the camera 4:3,
// so equal scaling to 480 lines covers 600 of the 640 columns.
constexpr int32_t kClipWidth = 720;
constexpr int32_t kClipHeight = 576;
constexpr int32_t kClipFps = 25;
constexpr int32_t kCameraWidth = 640;
constexpr int32_t kCameraHeight = 480;
constexpr int32_t kDefaultFrames = 100;
constexpr int32_t kSheetFrames = 12;

// Returns hr unchanged so that it can wrap a call inside an assignment. Success codes other than
// S_OK, such as the S_FALSE that Run may return, pass without a message.
HRESULT Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) {
        fprintf(stderr, "demo: %s failed: 0x%08lX\n", what, static_cast<unsigned long>(hr));
    }
    return hr;
}

HRESULT WriteClip(const std::wstring& path, int32_t frames, std::vector<uint8_t>* pFirst) {
    CAviWriter avi;
    HRESULT hr = avi.Open(path.c_str(), kClipWidth, kClipHeight, kClipFps);
    // After a failed Open the buffer stays empty, and the loop condition keeps it from being drawn
    // into.
    std::vector<uint8_t> frame(SUCCEEDED(hr) ? static_cast<size_t>(avi.FrameLength()) : 0);
    for (int32_t i = 0; SUCCEEDED(hr) && i < frames; ++i) {
        DrawClipFrame(frame.data(), kClipWidth, kClipHeight, i);
        if (i == 0) *pFirst = frame;
        hr = avi.WriteFrame(frame.data());
    }
    // After a failure Close is skipped, and the writer's destructor closes the incomplete file.
    if (SUCCEEDED(hr)) hr = avi.Close();
    return hr;
}

HRESULT WriteRaw(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    FILE* pFile = _wfopen(path.c_str(), L"wb");
    if (pFile == nullptr) return E_FAIL;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    // fclose stands first in the condition so that it runs even after a short write; its result
    // counts because it flushes buffered bytes.
    return (fclose(pFile) == 0 && written) ? S_OK : E_FAIL;
}

HRESULT CreateRenderer(IBaseFilter** ppRenderer) {
    return CoCreateInstance(CLSID_ZeloRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            reinterpret_cast<void**>(ppRenderer));
}

// The zeros remain when playback never gets as far as running, so wmain tests seconds before
// dividing by it.
struct PlayResult {
    double seconds = 0;
    long completion = 0;
};

// Plays the clip to its end (waiting two minutes at most) with the camera recorded.
HRESULT PlayClip(const std::wstring& clipPath, CCameraRecorder* pRecorder, PlayResult* pResult) {
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = Check(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                        reinterpret_cast<void**>(graph.GetAddressOf())),
                       "creating the filter graph");
    if (FAILED(hr)) return hr;

    ComPtr<IBaseFilter> renderer;
    hr = Check(CreateRenderer(&renderer), "creating the Zelo renderer");
    // The renderer joins the graph before AddAviPlayback, which connects to it but does not add
    // it.
    if (SUCCEEDED(hr)) hr = Check(graph->AddFilter(renderer.Get(), L"Zelo Renderer"), "adding the renderer");
    ComPtr<IZeloRenderConfig> config;
    if (SUCCEEDED(hr)) hr = Check(renderer.As(&config), "asking for IZeloRenderConfig");
    // Set before the graph runs, so the whole clip is played with the same settings.
    if (SUCCEEDED(hr)) hr = Check(config->SetResizeParam(1, 1), "SetResizeParam(interlaced 1, keep-aspect 1)");

    if (SUCCEEDED(hr)) {
        hr = Check(AddAviPlayback(graph.Get(), clipPath.c_str(), renderer.Get()),
                   "connecting File Source (Async.) and AVI Splitter to the renderer");
    }

    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    if (SUCCEEDED(hr)) hr = Check(graph.As(&control), "asking for IMediaControl");
    // control.h declares no __uuidof for IMediaEvent.
    if (SUCCEEDED(hr)) {
        hr = Check(graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf())),
                   "asking for IMediaEvent");
    }
    // Started ahead of the graph, so that creating the thread does not cost the first frames.
    if (SUCCEEDED(hr)) hr = Check(pRecorder->Start(), "starting the recorder");
    if (SUCCEEDED(hr)) {
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        hr = Check(control->Run(), "running the graph");
        // 500 frames at 25 fps last 20 seconds, well inside the limit. A timeout comes back as the
        // failure E_ABORT, and the graph is still stopped below.
        if (SUCCEEDED(hr)) hr = Check(events->WaitForCompletion(120000, &pResult->completion), "waiting for the end");
        QueryPerformanceCounter(&end);
        pResult->seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
        control->Stop();
    }
    // Reached after failures too, when there may be no thread to stop and S_FALSE comes back. It
    // follows the graph's stop so that the last poll can pick up the final frame, and Frames() may
    // be read only after it.
    pRecorder->Stop();
    return hr;
}

std::wstring Frame(const std::wstring& dir, const wchar_t* name) { return dir + L"\\" + name + L".bgr"; }

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: zelo_demo OUTPUT_DIRECTORY [FRAMES]\n");
        return 2;
    }
    const std::wstring dir = argv[1];
    const int32_t frames = argc > 2 ? static_cast<int32_t>(wcstol(argv[2], nullptr, 10)) : kDefaultFrames;
    // The recorder keeps every camera frame in this 32-bit process.
    if (frames < 1 || frames > 500) {
        fprintf(stderr, "demo: FRAMES must be 1 to 500\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    int status = 1;
    try {
        camsim::CameraWith camera(kCameraWidth, kCameraHeight);
        const std::wstring clipPath = dir + L"\\clip.avi";
        std::vector<uint8_t> clipFirst;
        HRESULT hr = Check(WriteClip(clipPath, frames, &clipFirst), "writing the clip");
        if (SUCCEEDED(hr)) hr = Check(WriteRaw(Frame(dir, L"clip_first"), clipFirst), "writing the clip's first frame");

        CCameraRecorder recorder(camera.camera());
        PlayResult play;
        if (SUCCEEDED(hr)) hr = PlayClip(clipPath, &recorder, &play);

        const CAMSIM_INFO info = camera.camera().Info();
        const uint32_t delivered = info.Accepted[CAMSIM_SEND_FRAME];
        const uint32_t refused = info.Requests[CAMSIM_SEND_FRAME] - delivered;
        const auto& kept = recorder.Frames();
        printf(
            "clip: %d frames of %d x %d at %d fps, interlaced-looking; camera %d x %d; "
            "de-interlace on, keep-aspect on\n",
            frames, kClipWidth, kClipHeight, kClipFps, kCameraWidth, kCameraHeight);
        printf("frames delivered: %lu\n", static_cast<unsigned long>(delivered));
        printf("frames refused: %lu\n", static_cast<unsigned long>(refused));
        printf("frames per second: %.1f (%lu frames in %.2f s, graph ended with event %ld)\n",
               play.seconds > 0 ? delivered / play.seconds : 0.0, static_cast<unsigned long>(delivered), play.seconds,
               play.completion);
        printf("frames recorded at the camera: %lu\n", static_cast<unsigned long>(kept.size()));

        if (SUCCEEDED(hr) && !kept.empty()) {
            std::vector<uint32_t> numbers;
            for (const auto& entry : kept) numbers.push_back(entry.first);
            auto write = [&](const wchar_t* name, uint32_t number) {
                printf("%ls: camera frame %lu\n", name, static_cast<unsigned long>(number));
                if (FAILED(WriteRaw(Frame(dir, name), kept.at(number)))) hr = E_FAIL;
            };
            write(L"camera_first", numbers.front());
            write(L"camera_middle", numbers[numbers.size() / 2]);
            write(L"camera_last", numbers.back());
            for (int32_t i = 0; i < kSheetFrames; ++i) {
                wchar_t name[32];
                swprintf(name, 32, L"sheet_%02d", i);
                write(name, numbers[(numbers.size() - 1) * i / (kSheetFrames - 1)]);
            }
        }
        status = SUCCEEDED(hr) && delivered > 0 ? 0 : 1;
    } catch (const std::runtime_error& e) {
        fprintf(stderr, "demo: simulated camera: %s\n", e.what());
    }
    CoUninitialize();
    return status;
}
