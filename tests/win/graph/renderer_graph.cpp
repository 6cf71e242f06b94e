#include "renderer_graph.h"

#include <string.h>

#include "camera_feed_renderer.h"

namespace graph_test {

// On success the caller owns one reference. An object can come back together with a failed hr; the
// query is then skipped and the release deletes it.
HRESULT CreateRenderer(IBaseFilter** ppFilter) {
    if (ppFilter == nullptr) return E_POINTER;
    HRESULT hr = S_OK;
    CUnknown* pObject = CCameraFeedRenderer::CreateInstance(nullptr, &hr);
    if (pObject == nullptr) return E_OUTOFMEMORY;
    // Held across the query so that a failure deletes the object.
    pObject->NonDelegatingAddRef();
    if (SUCCEEDED(hr)) hr = pObject->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
    pObject->NonDelegatingRelease();
    return hr;
}

// A constructor cannot return a result, so it is stored for Connect and for the tests.
CRendererGraph::CRendererGraph(const TestSourceConfig& config) { m_hrBuilt = Build(config); }

// Stops streaming before the members are released. The pointer is null if building failed before
// the control interface was obtained.
CRendererGraph::~CRendererGraph() {
    if (m_pControl) m_pControl->Stop();
}

// Returns at the first failure and leaves the later members null.
HRESULT CRendererGraph::Build(const TestSourceConfig& config) {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(m_pGraph.GetAddressOf()));
    if (FAILED(hr)) return hr;
    if (FAILED(hr = m_pGraph.As(&m_pControl))) return hr;
    // control.h declares no __uuidof for IMediaEvent.
    if (FAILED(hr = m_pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(m_pEvents.GetAddressOf())))) {
        return hr;
    }
    if (FAILED(hr = m_pGraph.As(&m_pSeeking))) return hr;

    CTestSourceFilter* pSource = nullptr;
    if (FAILED(hr = CTestSourceFilter::CreateInstance(config, &pSource))) return hr;
    // mingw-w64's ComPtr::Attach adds a reference, unlike the WRL it
    // mirrors: take over the creation's reference by hand.
    m_pSourceFilter = static_cast<IBaseFilter*>(pSource);
    pSource->Release();
    // A plain pointer without its own reference, valid for as long as m_pSourceFilter holds the
    // filter.
    m_pSource = pSource;
    if (FAILED(hr = m_pGraph->AddFilter(m_pSourceFilter.Get(), L"Test Source"))) return hr;

    if (FAILED(hr = CreateRenderer(&m_pRenderer))) return hr;
    if (FAILED(hr = m_pRenderer.As(&m_pConfig))) return hr;
    if (FAILED(hr = m_pRenderer->FindPin(L"In", &m_pRendererPin))) return hr;
    return m_pGraph->AddFilter(m_pRenderer.Get(), L"Zelo Renderer");
}

// A direct connection inserts no converter between the pins, so a refusal by the renderer is seen
// as such. The null media type leaves the choice of format to the pins.
HRESULT CRendererGraph::Connect() {
    if (FAILED(m_hrBuilt)) return m_hrBuilt;
    return m_pGraph->ConnectDirect(m_pSource->OutputPin(), m_pRendererPin.Get(), nullptr);
}

// Drops what connecting sent, so that the log starts with streaming. After a failure the log is
// kept.
HRESULT CCameraGraph::Connect() {
    const HRESULT hr = graph.Connect();
    if (SUCCEEDED(hr)) camera.ClearLog();
    return hr;
}

HRESULT CCameraGraph::PlayToEnd(DWORD dwTimeout) {
    return PlayToEndWith(
        0, [] {}, dwTimeout);
}

// Returns S_OK at the end of the stream, S_FALSE if another event ended playback and E_ABORT if
// the frames did not arrive in time, in which case the action is not run. Each of the two waits
// may take the full timeout. The graph is not stopped here.
HRESULT CCameraGraph::PlayToEndWith(uint32_t nFrames, const std::function<void()>& action, DWORD dwTimeout) {
    HRESULT hr = graph.Control()->Run();
    if (FAILED(hr)) return hr;
    if (!WaitForCameraFrames(camera, nFrames, dwTimeout)) return E_ABORT;
    action();
    long event = 0;
    hr = graph.Events()->WaitForCompletion(static_cast<long>(dwTimeout), &event);
    if (FAILED(hr)) return hr;
    return event == EC_COMPLETE ? S_OK : S_FALSE;
}

TestSourceConfig NumberedFrames(LONG width, LONG height, int count, int milliseconds) {
    TestSourceConfig config;
    config.nWidth = width;
    config.nHeight = height;
    config.nFrames = count;
    // Converted before multiplying, so the product is 64 bits wide: 2 ms become 20000 units of 100
    // ns.
    config.rtFrameDuration = REFERENCE_TIME(milliseconds) * 10000;
    config.generator = FillNumberedFrame;
    return config;
}

// nFrames is compared with the camera's running count, so a caller that waits for further frames
// adds the count it started from.
bool WaitForCameraFrames(const camsim::Camera& camera, uint32_t nFrames, DWORD dwTimeout) {
    const DWORD start = GetTickCount();
    while (camera.Info().Accepted[CAMSIM_SEND_FRAME] < nFrames) {
        // Unsigned subtraction stays correct when the tick count wraps around to zero.
        if (GetTickCount() - start > dwTimeout) return false;
        Sleep(1);
    }
    return true;
}

// Walks the log in order and remembers the last announced size, which is -1 x -1 until there is
// one. For size, frame, frame, both frames carry that size but only the first has sizeJustBefore
// set.
std::vector<SentFrame> SentFrames(const std::vector<camsim::LogEntry>& log) {
    std::vector<SentFrame> frames;
    int32_t width = -1, height = -1;
    bool sizeJustBefore = false;
    for (const camsim::LogEntry& entry : log) {
        if (entry.code == IOCTL_CAMERA_SET_PARAMETER) {
            const std::vector<int32_t> words = entry.Words();
            // Setting some other parameter clears the flag but leaves the remembered size alone.
            sizeJustBefore = words.size() >= 3 && words[0] == CAMERA_PARAM_FRAME_SIZE;
            if (sizeJustBefore) {
                width = words[1];
                height = words[2];
            }
            continue;
        }
        if (entry.code == IOCTL_CAMERA_SEND_FRAME) {
            SentFrame frame;
            frame.length = entry.inputLength;
            frame.succeeded = entry.succeeded;
            frame.injected = entry.injected;
            frame.sizeJustBefore = sizeJustBefore;
            frame.announcedWidth = width;
            frame.announcedHeight = height;
            // Records the full length separately, since the log entry holds no more than its fixed
            // buffer.
            const size_t kept = entry.inputLength < sizeof(entry.input) ? entry.inputLength : sizeof(entry.input);
            frame.head.assign(entry.input, entry.input + kept);
            frames.push_back(frame);
        }
        sizeJustBefore = false;
    }
    return frames;
}

// Refused commands are included, as success is not looked at.
std::vector<std::pair<int32_t, int32_t>> FrameSizeCommands(const std::vector<camsim::LogEntry>& log) {
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (const camsim::LogEntry& entry : log) {
        if (entry.code != IOCTL_CAMERA_SET_PARAMETER) continue;
        const std::vector<int32_t> words = entry.Words();
        if (words.size() >= 3 && words[0] == CAMERA_PARAM_FRAME_SIZE) sizes.emplace_back(words[1], words[2]);
    }
    return sizes;
}

// The number goes in lowest byte first: 300 gives 2C 01 00 00 in hexadecimal. The rest depends on
// position and number, and the i >> 9 term shifts the pattern every 512 bytes, because i * 7 alone
// repeats every 256.
void FillNumberedFrame(int nFrame, uint8_t* pBuffer, long cbBuffer) {
    for (long i = 0; i < cbBuffer; ++i) {
        pBuffer[i] = i < 4 ? static_cast<uint8_t>(static_cast<uint32_t>(nFrame) >> (8 * i))
                           : static_cast<uint8_t>(i * 7 + nFrame * 13 + (i >> 9));
    }
}

std::vector<uint8_t> NumberedFrame(int nFrame, size_t length) {
    std::vector<uint8_t> frame(length);
    FillNumberedFrame(nFrame, frame.data(), static_cast<long>(length));
    return frame;
}

// Reverses the first four bytes of FillNumberedFrame, and gives -1 if fewer were kept.
int FrameNumber(const std::vector<uint8_t>& head) {
    if (head.size() < 4) return -1;
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(head[i]) << (8 * i);
    return static_cast<int>(n);
}

} // namespace graph_test
