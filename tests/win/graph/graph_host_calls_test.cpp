// Wine's filter graph plays a clip into the module's renderer while other
// threads use the renderer as hosts do: every getter and setter of its
// configuration interface, device names that move it between two cameras,
// frames of their own, and the settings page's Apply, the page living on a
// thread of its own with a message loop. No call may hang. Afterwards each
// camera's driver log must show every frame whole, right after its own
// frame-size command, the clip must have ended with EC_COMPLETE, and nothing
// of the module or of the cameras' capture filters may stay alive.
#include <windows.h>
#include <dshow.h>
#include <ocidl.h>
#include <olectl.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera_protocol.h"
#include "camera_settings.h"
#include "camsim.h"
#include "module_file.h"
#include "page_frame.h"
#include "resource.h"
#include "test_source_filter.h"

#include <initguid.h>
#include "ZeloFilter.h"
#include "page_uids.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kTimeout = 60000;   // ms, for every single wait of the test
constexpr DWORD kGrace = 5000;      // ms, for threads to end once the test has already failed
constexpr DWORD kWatchdog = 100000; // ms, for the whole test; ctest gives it 120 s

// The clip: 300 frames of 10 ms, each pixel byte kClipValue. Hosts push
// frames whose bytes are all kHostValue. Without keep-aspect every byte of a
// fitted frame comes from the frame itself, and resizing a frame of one value
// keeps that value within kValueTolerance, so a frame's first bytes in the
// driver log tell who sent it.
constexpr int kClipFrames = 300;
constexpr int kClipFrameMs = 10;
constexpr LONG kClipWidth = 80, kClipHeight = 60;
constexpr uint8_t kClipValue = 0x30, kHostValue = 0xD0;
constexpr int kValueTolerance = 4;
constexpr int32_t kPushedSizes[][2] = {{40, 30}, {64, 48}};

// Camera 0 carries the renderer's default name. Both start with custom size
// 64 x 48 in use.
const char* const kCameraNames[] = {DEFAULT_DEVICE_NAME, "Zelo Second Camera"};
constexpr int kCameras = 2;

// What the host threads set, and so all that the getters may report: custom
// sizes from this table with the flag 0 or 1, default size indexes 0 and 1
// (160 x 120 and 176 x 144), frame rates 15 to 30 from the host and 5 or 10
// from the page.
constexpr int32_t kCustomSizes[][2] = {{64, 48}, {80, 60}, {40, 30}};
constexpr LONG kSizeIndexes = 2;
constexpr LONG kHostFpsLow = 15, kHostFpsHigh = 30;
const char* const kPageFps[] = {"5", "10"};

// Upper bounds of the driver requests that one call makes, summed over both
// cameras.
constexpr long kFrameRequests = 3;                      // state query, frame size, frame
constexpr long kDiscoveryRequests = kCameras;           // one probe per camera at most
constexpr long kConfigRoundRequests = 4 + 3;            // four getters' state queries, three setters
constexpr long kApplyRequests = 3 + kDiscoveryRequests; // three driver setters, then the device name
constexpr long kActivateRequests = 2 * 3;               // two fills of the controls, three state queries each
// Requests that may wait unread in the two logs together; each log holds the
// latest CAMSIM_LOG_CAPACITY.
constexpr long kLogRoom = CAMSIM_LOG_CAPACITY * 3 / 4;

// Work of each host thread per frame of the clip.
constexpr int kConfigRoundsPerFrame = 2;
constexpr int kPushesPerFrame = 2;
constexpr int kFramesPerApply = 4;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// Findings of the worker threads; the test's thread reports them.
class Faults {
public:
    void Add(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Texts.size() < 20) m_Texts.push_back(text);
        ++m_nCount;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_nCount;
    }
    std::string Text() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::string text;
        for (const std::string& t : m_Texts) text += t + "\n";
        if (m_nCount > m_Texts.size()) text += "... " + std::to_string(m_nCount - m_Texts.size()) + " more\n";
        return text;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Texts;
    size_t m_nCount = 0;
};

// A wait that did not end: the threads that are stuck still use this test's
// objects, so nothing can be cleaned up. The process ends at once with a
// failure, and the findings so far, instead of hanging until ctest kills it.
[[noreturn]] void Abandon(const std::string& what, Faults& faults) {
    std::fprintf(stderr, "\nDEADLOCK: %s did not end in time\n%s", what.c_str(), faults.Text().c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    std::abort();
}

// A thread whose end is awaited with a bound. What escapes its body is a
// finding.
class Worker {
public:
    Worker(std::string name, Faults& faults, std::function<void()> body)
        : m_Name(std::move(name)), m_Faults(faults), m_Body(std::move(body)) {
        m_hThread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        if (m_hThread == nullptr) m_Faults.Add(m_Name + ": no thread, error " + std::to_string(GetLastError()));
    }
    ~Worker() { JoinAll({this}, kTimeout, m_Faults); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Waits for the threads together, up to `ms`; when some are still
    // running then, the test is abandoned with their names.
    static void JoinAll(const std::vector<Worker*>& workers, DWORD ms, Faults& faults, const std::string& why = "") {
        const DWORD start = GetTickCount();
        std::string stuck;
        for (Worker* pWorker : workers) {
            if (pWorker->m_hThread == nullptr) continue;
            const DWORD spent = GetTickCount() - start;
            if (WaitForSingleObject(pWorker->m_hThread, spent < ms ? ms - spent : 0) != WAIT_OBJECT_0) {
                stuck += (stuck.empty() ? "" : ", ") + pWorker->m_Name;
                continue;
            }
            CloseHandle(pWorker->m_hThread);
            pWorker->m_hThread = nullptr;
        }
        if (!stuck.empty()) Abandon(why + stuck, faults);
    }

private:
    static DWORD WINAPI Run(void* pContext) {
        auto* pWorker = static_cast<Worker*>(pContext);
        try {
            pWorker->m_Body();
        } catch (const std::exception& e) {
            pWorker->m_Faults.Add(pWorker->m_Name + ": " + e.what());
        }
        return 0;
    }

    const std::string m_Name;
    Faults& m_Faults;
    const std::function<void()> m_Body;
    HANDLE m_hThread = nullptr;
};

// Ends the process when the test as a whole takes too long, naming what it
// was doing: the calls of the test's own thread (graph state changes,
// releases) have no time limit of their own.
class Watchdog {
public:
    explicit Watchdog(Faults& faults) : m_Faults(faults), m_evDone(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        m_hThread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~Watchdog() {
        SetEvent(m_evDone);
        if (m_hThread != nullptr) {
            WaitForSingleObject(m_hThread, kTimeout);
            CloseHandle(m_hThread);
        }
        CloseHandle(m_evDone);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    void Phase(const char* phase) { m_pPhase = phase; }

private:
    static DWORD WINAPI Run(void* pContext) {
        auto* pDog = static_cast<Watchdog*>(pContext);
        if (WaitForSingleObject(pDog->m_evDone, kWatchdog) != WAIT_OBJECT_0)
            Abandon(std::string("the test's thread, ") + pDog->m_pPhase.load() + ",", pDog->m_Faults);
        return 0;
    }

    Faults& m_Faults;
    HANDLE m_evDone;
    HANDLE m_hThread = nullptr;
    std::atomic<const char*> m_pPhase{"setting up"};
};

// The driver keeps only the latest CAMSIM_LOG_CAPACITY requests of each
// camera. So that the reader sees every one, a caller reserves room for the
// requests that its call can make before it calls, and the room comes back
// once the reader has read past the call's end.
class LogRoom {
public:
    explicit LogRoom(Faults& faults) : m_Faults(faults) {}

    // Waits for room. When it does not come in time the reader is stuck: that
    // is a finding, the call is made all the same (a dropped entry is then
    // found by the reader), and no later call waits.
    void Reserve(long requests) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (!m_bStuck && !m_Changed.wait_for(lock, std::chrono::milliseconds(kTimeout), [&] {
                return (m_nDone - m_nRead) + m_nInFlight + requests <= kLogRoom;
            })) {
            m_bStuck = true;
            m_Faults.Add("the driver logs were not read in time");
        }
        m_nInFlight += requests;
    }
    // The reserved call has returned: its requests are in the logs.
    void Release(long requests) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_nInFlight -= requests;
        m_nDone += requests;
    }
    // The reader, before a read: the requests of every call done by now are
    // in the logs that it is about to read.
    long Done() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_nDone;
    }
    // The reader, after that read.
    void ReadUpTo(long done) {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_nRead = done;
        }
        m_Changed.notify_all();
    }

private:
    Faults& m_Faults;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    long m_nDone = 0;     // requests of the calls that have returned
    long m_nRead = 0;     // ... of those the reader has read past
    long m_nInFlight = 0; // requests of the calls under way
    bool m_bStuck = false;
};

// How far the clip has come. Host threads pace their calls by it, so that
// their work grows with the clip and can never starve it.
class ClipProgress {
public:
    static constexpr int kEnded = -1;

    void Produced(int count) {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_nProduced = count;
        }
        m_Changed.notify_all();
    }
    void End() {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bEnded = true;
        }
        m_Changed.notify_all();
    }
    // Waits up to `ms` until more than `seen` frames were produced: the count
    // then, kEnded once the stream is over, or `seen` when the time ran out.
    int WaitBeyond(int seen, DWORD ms) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_bEnded || m_nProduced > seen; });
        if (m_bEnded) return kEnded;
        return m_nProduced > seen ? m_nProduced : seen;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    int m_nProduced = 0;
    bool m_bEnded = false;
};

// Runs `work` once now and again after each further frame of the clip,
// while the clip lasts.
void EveryClipFrame(ClipProgress& progress, Faults& faults, const char* who, const std::function<void()>& work) {
    for (int seen = 0;;) {
        work();
        const int now = progress.WaitBeyond(seen, kTimeout);
        if (now == ClipProgress::kEnded) return;
        if (now == seen) {
            faults.Add(std::string(who) + ": the clip made no progress");
            return;
        }
        seen = now;
    }
}

// The clip's frames: each reserves log room for its frame operation, which
// runs on the source's streaming thread after the frame is filled, and gives
// back the room of the frame before it, whose delivery has returned by then.
class ClipSource {
public:
    ClipSource(LogRoom& room, ClipProgress& progress) : m_Room(room), m_Progress(progress) {}

    TestSourceConfig Config() {
        TestSourceConfig config;
        config.nWidth = kClipWidth;
        config.nHeight = kClipHeight;
        config.nFrames = kClipFrames;
        config.rtFrameDuration = REFERENCE_TIME(kClipFrameMs) * 10000;
        config.generator = [this](int nFrame, BYTE* pBuffer, long cbBuffer) {
            if (m_bHeld) m_Room.Release(kFrameRequests);
            m_Room.Reserve(kFrameRequests);
            m_bHeld = true;
            memset(pBuffer, kClipValue, static_cast<size_t>(cbBuffer));
            m_Progress.Produced(nFrame + 1);
        };
        return config;
    }
    // After the streaming thread has ended: the last frame is delivered.
    void Finish() {
        if (m_bHeld) m_Room.Release(kFrameRequests);
        m_bHeld = false;
    }

private:
    LogRoom& m_Room;
    ClipProgress& m_Progress;
    bool m_bHeld = false; // touched by the streaming thread only, then by Finish
};

enum class Sender { Clip, Host, Unknown };

// Who made a logged frame, from its first bytes.
Sender SenderOf(const camsim::LogEntry& entry) {
    const size_t n = std::min<size_t>(entry.inputLength, sizeof(entry.input));
    if (n == 0) return Sender::Unknown;
    const auto holdsOnly = [&](uint8_t value) {
        return std::all_of(entry.input, entry.input + n,
                           [value](uint8_t b) { return std::abs(b - value) <= kValueTolerance; });
    };
    if (holdsOnly(kClipValue)) return Sender::Clip;
    if (holdsOnly(kHostValue)) return Sender::Host;
    return Sender::Unknown;
}

// One camera's log, read while requests arrive. Every frame transfer must
// come right after a frame-size command whose size gives its length, that
// command right after a state query (the whole frame operation on this
// camera, nothing between its requests), and every frame-size command must
// be followed by its frame.
class CameraLog {
public:
    explicit CameraLog(camsim::Camera camera) : m_Camera(camera) {}

    // Takes what was logged since the last read.
    void Read(Faults& faults) {
        uint32_t first = 0;
        const std::vector<camsim::LogEntry> entries = m_Camera.LogFrom(m_nNext, &first);
        if (first != m_nNext) {
            faults.Add(Format("camera %d: requests %u to %u were dropped before they were read", m_Camera.Index(),
                              m_nNext, first - 1));
            m_bSizeBefore = m_bStateBefore = false;
        }
        for (size_t i = 0; i < entries.size(); ++i) Take(entries[i], first + static_cast<uint32_t>(i), faults);
        m_nNext = first + static_cast<uint32_t>(entries.size());
    }

    uint32_t requests[CAMSIM_PROTOCOL_CODES] = {};
    uint32_t frames = 0;
    uint32_t clipFrames = 0;
    uint32_t hostFrames = 0;
    uint32_t pageFpsCommands = 0; // default frame rates that only the page sends

private:
    void Take(const camsim::LogEntry& entry, uint32_t n, Faults& faults) {
        const int cam = m_Camera.Index();
        if (m_bSizeBefore && entry.code != IOCTL_CAMERA_SEND_FRAME)
            faults.Add(Format("camera %d: the frame-size command %u is not followed by its frame", cam, n - 1));
        const bool bStateBefore = m_bStateBefore;
        const bool bSizeBefore = m_bSizeBefore;
        m_bStateBefore = m_bSizeBefore = false;
        switch (entry.code) {
        case IOCTL_CAMERA_GET_STATE:
            ++requests[CAMSIM_GET_STATE];
            m_bStateBefore = true;
            return;
        case IOCTL_CAMERA_SET_PARAMETER: {
            ++requests[CAMSIM_SET_PARAMETER];
            const std::vector<int32_t> words = entry.Words();
            if (words.size() == 3 && words[0] == CAMERA_PARAM_FRAME_SIZE) {
                if (!bStateBefore)
                    faults.Add(Format("camera %d: the frame-size command %u does not follow a state query", cam, n));
                m_bSizeBefore = true;
                m_nWidth = words[1];
                m_nHeight = words[2];
            } else if (words.size() == 2 && words[0] == CAMERA_PARAM_DEFAULT_FPS) {
                for (const char* fps : kPageFps) pageFpsCommands += words[1] == std::atoi(fps);
            }
            return;
        }
        case IOCTL_CAMERA_SEND_FRAME: {
            ++requests[CAMSIM_SEND_FRAME];
            ++frames;
            int32_t length = -1;
            if (!bSizeBefore) {
                faults.Add(Format("camera %d: frame %u does not come right after a frame-size command", cam, n));
            } else if (!CameraFrameLengthChecked(m_nWidth, m_nHeight, &length) ||
                       entry.inputLength != static_cast<uint32_t>(length)) {
                faults.Add(Format("camera %d: frame %u has %u bytes after the frame size %d x %d", cam, n,
                                  entry.inputLength, m_nWidth, m_nHeight));
            }
            if (!entry.succeeded) faults.Add(Format("camera %d: frame %u was refused", cam, n));
            switch (SenderOf(entry)) {
            case Sender::Clip:
                ++clipFrames;
                break;
            case Sender::Host:
                ++hostFrames;
                break;
            case Sender::Unknown:
                faults.Add(Format("camera %d: frame %u holds neither a clip frame nor a host's frame", cam, n));
                break;
            }
            return;
        }
        default:
            faults.Add(Format("camera %d: request %u has the unknown code 0x%x", cam, n, entry.code));
        }
    }

    const camsim::Camera m_Camera;
    uint32_t m_nNext = 0;        // sequence number of the next entry to read
    bool m_bStateBefore = false; // the entry before was a state query
    bool m_bSizeBefore = false;  // the entry before was a frame-size command
    int32_t m_nWidth = 0;        // ... announcing this size
    int32_t m_nHeight = 0;
};

bool IsCustomSize(LONG width, LONG height) {
    return std::any_of(std::begin(kCustomSizes), std::end(kCustomSizes),
                       [&](const int32_t(&s)[2]) { return s[0] == width && s[1] == height; });
}

// A size that a camera can have here: a custom size, or that of a default
// size index the hosts set.
bool IsCameraSize(LONG width, LONG height) {
    if (IsCustomSize(width, height)) return true;
    for (LONG i = 0; i < kSizeIndexes; ++i) {
        if (g_CameraSizes[i][0] == width && g_CameraSizes[i][1] == height) return true;
    }
    return false;
}

bool IsSetFps(LONG fps) {
    if (fps >= kHostFpsLow && fps <= kHostFpsHigh) return true;
    return std::any_of(std::begin(kPageFps), std::end(kPageFps), [&](const char* f) { return std::atoi(f) == fps; });
}

// Every getter and setter once. The getters' values must each come from one
// state reply of one camera: any mix of two replies is a value that no host
// set.
void ConfigRound(IZeloRenderConfig* pConfig, int round, Faults& faults) {
    LONG width = -1, height = -1;
    if (pConfig->GetCurrentZeloSize(&width, &height) != S_OK || !IsCameraSize(width, height))
        faults.Add(Format("GetCurrentZeloSize gave %ld x %ld", width, height));
    LONG index = -1;
    if (pConfig->GetDefaultZeloSize(&index) != S_OK || index < 0 || index >= kSizeIndexes)
        faults.Add(Format("GetDefaultZeloSize gave %ld", index));
    LONG fps = -1;
    if (pConfig->GetDefaultFPS(&fps) != S_OK || !IsSetFps(fps)) faults.Add(Format("GetDefaultFPS gave %ld", fps));
    LONG use = -1, customWidth = -1, customHeight = -1;
    if (pConfig->GetCustomSize(&use, &customWidth, &customHeight) != S_OK || (use != 0 && use != 1) ||
        !IsCustomSize(customWidth, customHeight))
        faults.Add(Format("GetCustomSize gave %ld, %ld x %ld", use, customWidth, customHeight));
    LONG interlaced = -1, keepAspect = -1;
    if (pConfig->GetResizeParam(&interlaced, &keepAspect) != S_OK || (interlaced != 0 && interlaced != 1) ||
        keepAspect != 0)
        faults.Add(Format("GetResizeParam gave %ld, %ld", interlaced, keepAspect));

    const int32_t(&custom)[2] = kCustomSizes[round % 3];
    const HRESULT results[] = {
        pConfig->SetResizeParam(round & 1, 0),
        pConfig->SetDefaultZeloSize(round % kSizeIndexes),
        pConfig->SetDefaultFPS(kHostFpsLow + round % (kHostFpsHigh - kHostFpsLow + 1)),
        pConfig->SetCustomSize((round / 2) % 2, custom[0], custom[1]),
    };
    for (HRESULT hr : results) {
        if (hr != S_OK) faults.Add(Format("a setter of round %d answered 0x%08lx", round, hr));
    }
}

struct ComApartment {
    explicit ComApartment(DWORD model) { CoInitializeEx(nullptr, model); }
    ~ComApartment() { CoUninitialize(); }
};

// An object made by the module's own class factory.
HRESULT ModuleObject(HMODULE hModule, REFCLSID clsid, REFIID riid, void** ppv) {
    const auto pGetClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(GetProcAddress(hModule, "DllGetClassObject")));
    if (pGetClassObject == nullptr) return E_UNEXPECTED;
    ComPtr<IClassFactory> pFactory;
    HRESULT hr = pGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(pFactory.GetAddressOf()));
    if (FAILED(hr)) return hr;
    return pFactory->CreateInstance(nullptr, riid, ppv);
}

HRESULT ModuleCanUnloadNow(HMODULE hModule) {
    const auto pCanUnloadNow = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(hModule, "DllCanUnloadNow")));
    return pCanUnloadNow != nullptr ? pCanUnloadNow() : E_UNEXPECTED;
}

// The settings page as a property frame drives it, on the calling thread,
// which serves the page's messages: activated on the renderer, then, every
// kFramesPerApply frames of the clip, an edited frame rate and device name
// (and every other time a click on the interlace box) and Apply, until the
// clip ends; then it is left and released.
void RunSettingsPage(HMODULE hModule, IUnknown* pRenderer, LogRoom& room, ClipProgress& progress, Faults& faults,
                     HANDLE evActive, std::atomic<int>& applies) {
    ComApartment sta(COINIT_APARTMENTTHREADED);
    struct SignalOnExit {
        HANDLE h;
        ~SignalOnExit() { SetEvent(h); }
    } signal{evActive};

    IPropertyPage* pPage = nullptr;
    HRESULT hr = ModuleObject(hModule, CLSID_RendererSettingsPage, IID_IPropertyPage, reinterpret_cast<void**>(&pPage));
    if (FAILED(hr)) {
        faults.Add(Format("page: created with 0x%08lx", hr));
        return;
    }
    TestPageSite site;
    HiddenParent parent;
    const RECT rc = PageRect();
    pPage->SetPageSite(&site);
    if ((hr = pPage->SetObjects(1, &pRenderer)) != S_OK) faults.Add(Format("page: SetObjects 0x%08lx", hr));
    room.Reserve(kActivateRequests);
    hr = pPage->Activate(parent.hwnd(), &rc, FALSE);
    room.Release(kActivateRequests);
    const HWND hDlg = PageWindow(parent);
    if (hr != S_OK || hDlg == nullptr) faults.Add(Format("page: Activate 0x%08lx", hr));
    SetEvent(evActive);

    for (int n = 0, seen = 0; hDlg != nullptr; ++n) {
        room.Reserve(kApplyRequests);
        SetDlgItemTextA(hDlg, IDC_FPS, kPageFps[n % 2]);
        SetDlgItemTextA(hDlg, IDC_DEVICE_NAME, kCameraNames[n % 2]);
        if (n % 2) ClickButton(hDlg, IDC_INTERLACED);
        if (pPage->IsPageDirty() != S_OK) faults.Add(Format("page: not dirty after the edits of apply %d", n));
        if ((hr = pPage->Apply()) != S_OK) faults.Add(Format("page: apply %d answered 0x%08lx", n, hr));
        if (pPage->IsPageDirty() != S_FALSE) faults.Add(Format("page: still dirty after apply %d", n));
        room.Release(kApplyRequests);
        ++applies;

        // The message loop, until kFramesPerApply more frames were produced.
        const DWORD start = GetTickCount();
        int waitedFor = seen + kFramesPerApply;
        while (seen < waitedFor && seen != ClipProgress::kEnded) {
            PumpMessages();
            seen = progress.WaitBeyond(seen, 5);
            if (seen != ClipProgress::kEnded && GetTickCount() - start > kTimeout) {
                faults.Add("page: the clip made no progress");
                seen = ClipProgress::kEnded;
            }
        }
        if (seen == ClipProgress::kEnded) break;
    }

    // Leaving the page applies every setting once more.
    room.Reserve(kApplyRequests);
    if (hDlg != nullptr) pPage->Deactivate();
    room.Release(kApplyRequests);
    pPage->SetObjects(0, nullptr);
    pPage->SetPageSite(nullptr);
    if (const ULONG left = pPage->Release()) faults.Add(Format("page: %lu references left", left));
    if (site.m_cRef != 1) faults.Add("page: the site is still referenced");
    PumpMessages();
}

} // namespace

TEST(GraphHostCalls, HostsCallEverythingWhileAClipPlaysAndEveryFrameGoesWholeToOneCamera) {
    Faults faults;
    Watchdog watchdog(faults);
    camsim::Cameras cameras({{kCameraNames[0], 64, 48}, {kCameraNames[1], 64, 48}});
    for (int i = 0; i < kCameras; ++i) cameras[i].SetSettings(0, 30, 1, 64, 48);
    const HMODULE hModule = LoadLibraryW(ModuleFile().c_str());
    ASSERT_NE(nullptr, hModule) << GetLastError();

    LogRoom room(faults);
    ClipProgress progress;
    ClipSource clip(room, progress);
    std::vector<CameraLog> logs;
    logs.reserve(kCameras);
    CAMSIM_INFO infoBefore[kCameras] = {};
    std::atomic<int> pushes{0}, switches{0}, rounds{0}, applies{0};
    HRESULT hrComplete = E_UNEXPECTED;
    long eventCode = 0;
    std::vector<TestDelivery> deliveries;
    {
        ComPtr<IGraphBuilder> pGraph;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         reinterpret_cast<void**>(pGraph.GetAddressOf())));
        ComPtr<IMediaControl> pControl;
        ASSERT_EQ(S_OK, pGraph.As(&pControl));
        ComPtr<IMediaEvent> pEvents;
        ASSERT_EQ(S_OK, pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(pEvents.GetAddressOf())));

        CTestSourceFilter* pSource = nullptr;
        ASSERT_EQ(S_OK, CTestSourceFilter::CreateInstance(clip.Config(), &pSource));
        ComPtr<IBaseFilter> pSourceFilter = static_cast<IBaseFilter*>(pSource);
        pSource->Release(); // the ComPtr holds the creation's reference now

        ComPtr<IBaseFilter> pRenderer;
        ASSERT_EQ(S_OK, ModuleObject(hModule, CLSID_ZeloRenderer, IID_IBaseFilter,
                                     reinterpret_cast<void**>(pRenderer.GetAddressOf())));
        ComPtr<IZeloRenderConfig> pConfig;
        ASSERT_EQ(S_OK, pRenderer.As(&pConfig));
        ComPtr<IPin> pRendererPin;
        ASSERT_EQ(S_OK, pRenderer->FindPin(L"In", &pRendererPin));
        ASSERT_EQ(S_OK, pGraph->AddFilter(pSourceFilter.Get(), L"Clip"));
        ASSERT_EQ(S_OK, pGraph->AddFilter(pRenderer.Get(), L"Zelo Renderer"));
        ASSERT_EQ(S_OK, pGraph->ConnectDirect(pSource->OutputPin(), pRendererPin.Get(), nullptr));
        ASSERT_EQ(S_OK, pConfig->SetResizeParam(0, 0));
        for (int i = 0; i < kCameras; ++i) {
            cameras[i].ClearLog();
            infoBefore[i] = cameras[i].Info();
            logs.emplace_back(cameras[i]);
        }

        // From here on nothing returns early: every thread is started, the
        // clip ends or fails, and every thread is awaited.
        watchdog.Phase("streaming");
        HANDLE evStopReading = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE evPageActive = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        Worker reader("the log reader", faults, [&] {
            for (bool bLast = false; !bLast;) {
                bLast = WaitForSingleObject(evStopReading, 1) == WAIT_OBJECT_0;
                const long done = room.Done();
                for (CameraLog& log : logs) log.Read(faults);
                room.ReadUpTo(done);
            }
        });
        Worker page("the settings page's thread", faults,
                    [&] { RunSettingsPage(hModule, pRenderer.Get(), room, progress, faults, evPageActive, applies); });
        if (WaitForSingleObject(evPageActive, kTimeout) != WAIT_OBJECT_0) Abandon("the page's activation", faults);

        IZeloRenderConfig* const config = pConfig.Get();
        Worker settings("the getters and setters", faults, [&] {
            ComApartment mta(COINIT_MULTITHREADED);
            EveryClipFrame(progress, faults, "getters and setters", [&] {
                for (int k = 0; k < kConfigRoundsPerFrame; ++k) {
                    room.Reserve(kConfigRoundRequests);
                    ConfigRound(config, rounds++, faults);
                    room.Release(kConfigRoundRequests);
                }
            });
        });
        Worker names("the device names", faults, [&] {
            ComApartment mta(COINIT_MULTITHREADED);
            BSTR bstrNames[kCameras];
            for (int i = 0; i < kCameras; ++i) {
                const std::string name = kCameraNames[i];
                bstrNames[i] = SysAllocString(std::wstring(name.begin(), name.end()).c_str());
            }
            EveryClipFrame(progress, faults, "device names", [&] {
                const int n = switches++;
                room.Reserve(kDiscoveryRequests);
                const HRESULT hr = config->SetZeloDeviceName(bstrNames[n % kCameras]);
                room.Release(kDiscoveryRequests);
                if (hr != S_OK) faults.Add(Format("SetZeloDeviceName %d answered 0x%08lx", n, hr));
            });
            for (BSTR bstr : bstrNames) SysFreeString(bstr);
        });
        std::vector<std::unique_ptr<Worker>> pushers;
        for (const auto& size : kPushedSizes) {
            const int32_t w = size[0], h = size[1];
            auto push = [&, w, h] {
                ComApartment mta(COINIT_MULTITHREADED);
                int32_t length = 0;
                CameraFrameLengthChecked(w, h, &length);
                std::vector<unsigned char> frame(static_cast<size_t>(length), kHostValue);
                EveryClipFrame(progress, faults, "pushed frames", [&] {
                    for (int k = 0; k < kPushesPerFrame; ++k) {
                        room.Reserve(kFrameRequests);
                        const HRESULT hr = config->SendFrameToDriverEx(frame.data(), w, h);
                        room.Release(kFrameRequests);
                        ++pushes;
                        if (hr != S_OK) faults.Add(Format("a pushed %d x %d frame answered 0x%08lx", w, h, hr));
                    }
                });
            };
            pushers.push_back(std::make_unique<Worker>(Format("the host pushing %d x %d frames", w, h), faults, push));
        }

        watchdog.Phase("running the graph");
        const HRESULT hrRun = pControl->Run();
        if (FAILED(hrRun)) faults.Add(Format("Run answered 0x%08lx", hrRun));
        watchdog.Phase("waiting for the end of the clip");
        hrComplete = pEvents->WaitForCompletion(static_cast<long>(kTimeout), &eventCode);
        progress.End();
        // A clip that did not end points to a deadlock: the host threads then
        // get a short grace, and those still stuck are named.
        watchdog.Phase("waiting for the host threads");
        std::vector<Worker*> hosts = {&names, &settings, &page};
        for (auto& pusher : pushers) hosts.push_back(pusher.get());
        if (hrComplete == S_OK) {
            Worker::JoinAll(hosts, kTimeout, faults);
        } else {
            Worker::JoinAll(hosts, kGrace, faults,
                            Format("the clip (WaitForCompletion 0x%08lx) and ", static_cast<long>(hrComplete)));
        }
        watchdog.Phase("stopping the graph");
        pControl->Stop();
        clip.Finish();
        deliveries = pSource->Deliveries();
        SetEvent(evStopReading);
        Worker::JoinAll({&reader}, kTimeout, faults);
        CloseHandle(evStopReading);
        CloseHandle(evPageActive);
        watchdog.Phase("releasing the graph");
    }
    watchdog.Phase("checking");

    EXPECT_EQ(0u, faults.Count()) << faults.Text();
    EXPECT_EQ(S_OK, hrComplete);
    EXPECT_EQ(EC_COMPLETE, eventCode);
    ASSERT_EQ(static_cast<size_t>(kClipFrames), deliveries.size());
    for (const TestDelivery& d : deliveries) EXPECT_EQ(S_OK, d.hrReceive) << d.nFrame;

    // Every frame reached exactly one camera: the clip's frames and the
    // hosts' frames add up to what each camera took, and each sender's
    // frames reached both cameras, so rediscovery moved the streaming thread
    // as well as the hosts.
    uint32_t frames = 0, clipFrames = 0, hostFrames = 0, pageFps = 0;
    for (int i = 0; i < kCameras; ++i) {
        SCOPED_TRACE(i);
        const CameraLog& log = logs[i];
        frames += log.frames;
        clipFrames += log.clipFrames;
        hostFrames += log.hostFrames;
        pageFps += log.pageFpsCommands;
        EXPECT_GT(log.clipFrames, 0u);
        EXPECT_GT(log.hostFrames, 0u);
        // The reader saw every request the driver counted, and the driver
        // took every frame.
        const CAMSIM_INFO info = cameras[i].Info();
        for (int kind = 0; kind < CAMSIM_PROTOCOL_CODES; ++kind)
            EXPECT_EQ(info.Requests[kind] - infoBefore[i].Requests[kind], log.requests[kind]) << "kind " << kind;
        EXPECT_EQ(info.Accepted[CAMSIM_SEND_FRAME] - infoBefore[i].Accepted[CAMSIM_SEND_FRAME], log.frames);
    }
    EXPECT_EQ(static_cast<uint32_t>(kClipFrames), clipFrames);
    EXPECT_EQ(static_cast<uint32_t>(pushes.load()), hostFrames);
    EXPECT_EQ(clipFrames + hostFrames, frames);
    // Each apply, and leaving the page, sent the page's frame rate once.
    EXPECT_EQ(static_cast<uint32_t>(applies.load() + 1), pageFps);
    EXPECT_GT(applies.load(), 1);
    EXPECT_GT(switches.load(), 1);
    EXPECT_GT(rounds.load(), 0);

    // Nothing of the module is alive, nor any capture filter it bound.
    EXPECT_EQ(S_OK, ModuleCanUnloadNow(hModule));
    EXPECT_EQ(0, camsim::LiveFilters());
    FreeLibrary(hModule);
}
