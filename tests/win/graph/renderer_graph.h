// A real filter graph for the renderer's end-to-end tests: Wine's filter graph
// manager holding the test source filter and the Zelo renderer, with what the
// simulated camera's driver log says about the frames that reached it.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <stdint.h>

#include <functional>
#include <vector>

#include "ZeloFilter.h"
#include "camsim.h"
#include "test_source_filter.h"

namespace graph_test {

using Microsoft::WRL::ComPtr;

// A renderer made by its creation function, as the module's class factory makes it.
HRESULT CreateRenderer(IBaseFilter** ppFilter);

// Graph, source and renderer, both filters added. Stops the graph before it
// lets go of it.
class CRendererGraph {
public:
    explicit CRendererGraph(const TestSourceConfig& config);
    ~CRendererGraph();
    CRendererGraph(const CRendererGraph&) = delete;
    CRendererGraph& operator=(const CRendererGraph&) = delete;

    // S_OK when every part was made and added.
    HRESULT Built() const { return m_hrBuilt; }
    // Connects the source's output pin straight to the renderer's input pin.
    HRESULT Connect();

    IMediaControl* Control() const { return m_pControl.Get(); }
    IMediaEvent* Events() const { return m_pEvents.Get(); }
    IMediaSeeking* Seeking() const { return m_pSeeking.Get(); }
    CTestSourceFilter* Source() const { return m_pSource; }
    IZeloRenderConfig* Config() const { return m_pConfig.Get(); }
    IPin* RendererPin() const { return m_pRendererPin.Get(); }

private:
    HRESULT Build(const TestSourceConfig& config);

    ComPtr<IGraphBuilder> m_pGraph;
    ComPtr<IMediaControl> m_pControl;
    ComPtr<IMediaEvent> m_pEvents;
    ComPtr<IMediaSeeking> m_pSeeking;
    ComPtr<IBaseFilter> m_pSourceFilter;
    CTestSourceFilter* m_pSource = nullptr; // borrowed from m_pSourceFilter
    ComPtr<IBaseFilter> m_pRenderer;
    ComPtr<IZeloRenderConfig> m_pConfig;
    ComPtr<IPin> m_pRendererPin;
    HRESULT m_hrBuilt = E_UNEXPECTED;
};

// Waits until the camera has accepted at least nFrames frames in all.
bool WaitForCameraFrames(const camsim::Camera& camera, uint32_t nFrames, DWORD dwTimeout);

// A camera of the given size with the default name, and a graph whose
// source feeds the renderer.
struct CCameraGraph {
    CCameraGraph(int32_t camWidth, int32_t camHeight, const TestSourceConfig& config)
        : cameras(camWidth, camHeight), camera(cameras.camera()), graph(config) {}

    // Connects, then clears the camera's log so that it shows the stream alone.
    HRESULT Connect();
    // Runs the graph to the end of the stream: S_OK when it ended with
    // EC_COMPLETE, S_FALSE with another event, E_ABORT on time-out.
    HRESULT PlayToEnd(DWORD dwTimeout);
    // The same, calling action once the camera has accepted nFrames frames.
    HRESULT PlayToEndWith(uint32_t nFrames, const std::function<void()>& action, DWORD dwTimeout);

    camsim::CameraWith cameras;
    const camsim::Camera camera;
    CRendererGraph graph;
};

// count frames of width x height made by FillNumberedFrame, one every
// `milliseconds`.
TestSourceConfig NumberedFrames(LONG width, LONG height, int count, int milliseconds);

// One frame transfer as the driver logged it.
struct SentFrame {
    uint32_t length; // bytes sent
    bool succeeded;
    bool injected;          // failed on purpose by FailNext
    bool sizeJustBefore;    // the request just before it was a frame-size command
    int32_t announcedWidth; // the latest frame-size command before it, -1 without one
    int32_t announcedHeight;
    std::vector<uint8_t> head; // its first bytes, at most 32
};

// Every frame transfer of the log, oldest first.
std::vector<SentFrame> SentFrames(const std::vector<camsim::LogEntry>& log);

// The frame-size commands of the log as (width, height), oldest first.
std::vector<std::pair<int32_t, int32_t>> FrameSizeCommands(const std::vector<camsim::LogEntry>& log);

// Frames that carry their number: the first four bytes hold it (little
// endian), every later byte depends on the number and the byte's position.
void FillNumberedFrame(int nFrame, uint8_t* pBuffer, long cbBuffer);
std::vector<uint8_t> NumberedFrame(int nFrame, size_t length);
// The number that FillNumberedFrame put into a frame's first bytes.
int FrameNumber(const std::vector<uint8_t>& head);

} // namespace graph_test
