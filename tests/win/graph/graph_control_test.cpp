// Graph control through Wine's filter graph manager with the renderer in
// the graph: state changes, seeking through the renderer's position
// pass-through, and what the graph leaves behind when it is released.
#include <gtest/gtest.h>

#include <vector>

#include "renderer_graph.h"

using namespace graph_test;

namespace {

constexpr DWORD kTimeout = 60000; // ms
constexpr int kFrameMs = 10;
constexpr REFERENCE_TIME kFrameTime = kFrameMs * 10000LL; // 100 ns units

TestSourceConfig NumberedFrames(int count) { return graph_test::NumberedFrames(64, 48, count, kFrameMs); }

FILTER_STATE StateOf(IMediaControl* pControl) {
    OAFilterState state = -1;
    EXPECT_EQ(S_OK, pControl->GetState(5000, &state));
    return static_cast<FILTER_STATE>(state);
}

HRESULT SeekTo(IMediaSeeking* pSeeking, int nFrame) {
    LONGLONG position = nFrame * kFrameTime;
    return pSeeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

// True once the camera has received the frame numbered nFrame since the log
// was last cleared.
bool WaitForFrameNumber(const camsim::Camera& camera, int nFrame, DWORD dwTimeout) {
    const DWORD start = GetTickCount();
    do {
        for (const SentFrame& frame : SentFrames(camera.Log())) {
            if (frame.succeeded && FrameNumber(frame.head) == nFrame) return true;
        }
        Sleep(5);
    } while (GetTickCount() - start < dwTimeout);
    return false;
}

} // namespace

TEST(GraphControl, PlayPauseStopAndSeekCyclesKeepFramesFlowing) {
    constexpr int kFrames = 1000;
    CCameraGraph g(64, 48, NumberedFrames(kFrames));
    const camsim::Camera& camera = g.camera;
    CRendererGraph& graph = g.graph;
    ASSERT_HRESULT_SUCCEEDED(g.Connect());
    IMediaControl* pControl = graph.Control();

    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        camera.ClearLog();
        const uint32_t start = camera.Info().Accepted[CAMSIM_SEND_FRAME];
        ASSERT_HRESULT_SUCCEEDED(pControl->Run());
        EXPECT_EQ(State_Running, StateOf(pControl));
        ASSERT_TRUE(WaitForCameraFrames(camera, start + 5, kTimeout));

        // Paused, the renderer renders nothing.
        ASSERT_HRESULT_SUCCEEDED(pControl->Pause());
        EXPECT_EQ(State_Paused, StateOf(pControl));
        const uint32_t paused = camera.Info().Accepted[CAMSIM_SEND_FRAME];
        Sleep(100);
        EXPECT_EQ(paused, camera.Info().Accepted[CAMSIM_SEND_FRAME]);

        ASSERT_HRESULT_SUCCEEDED(pControl->Run());
        ASSERT_TRUE(WaitForCameraFrames(camera, paused + 5, kTimeout));

        // A seek while running restarts the source at the new position.
        const int target = 300 + 100 * cycle;
        ASSERT_HRESULT_SUCCEEDED(SeekTo(graph.Seeking(), target));
        EXPECT_TRUE(WaitForFrameNumber(camera, target, kTimeout)) << "frame " << target;

        ASSERT_HRESULT_SUCCEEDED(pControl->Stop());
        EXPECT_EQ(State_Stopped, StateOf(pControl));
        ASSERT_HRESULT_SUCCEEDED(SeekTo(graph.Seeking(), 0));
    }

    // Seeking while stopped reaches the source, and playing from there runs
    // the last frames in order to the end of the stream.
    const int tail = kFrames - 10;
    ASSERT_HRESULT_SUCCEEDED(SeekTo(graph.Seeking(), tail));
    const std::vector<TestSeek> seeks = graph.Source()->Seeks();
    ASSERT_FALSE(seeks.empty());
    EXPECT_EQ(tail * kFrameTime, seeks.back().llCurrent);
    camera.ClearLog();
    ASSERT_EQ(S_OK, g.PlayToEnd(kTimeout));
    std::vector<int> numbers;
    for (const SentFrame& frame : SentFrames(camera.Log())) numbers.push_back(FrameNumber(frame.head));
    std::vector<int> expected(10);
    for (int i = 0; i < 10; ++i) expected[i] = tail + i;
    EXPECT_EQ(expected, numbers);
    EXPECT_EQ(NumberedFrame(kFrames - 1, 64 * 3 * 48), camera.LastFrame());
}

TEST(GraphControl, ReleasedGraphLeavesNoObjectAndNoReferenceBehind) {
    const LONG objectsBefore = CBaseObject::ObjectsActive();
    {
        CCameraGraph g(64, 48, NumberedFrames(30));
        ASSERT_HRESULT_SUCCEEDED(g.Connect());
        ASSERT_EQ(S_OK, g.PlayToEnd(kTimeout));
        // The renderer holds the camera's capture filter while it lives.
        EXPECT_EQ(1, camsim::LiveFilters());
    }
    const camsim::FilterCounts counts = camsim::FilterObjects();
    EXPECT_EQ(0, counts.live);
    EXPECT_EQ(0, counts.references);
    EXPECT_EQ(objectsBefore, CBaseObject::ObjectsActive());
}

TEST(GraphControl, RefusedConnectionLeavesNoObjectBehind) {
    const LONG objectsBefore = CBaseObject::ObjectsActive();
    {
        camsim::Cameras none;
        CRendererGraph graph(NumberedFrames(10));
        ASSERT_HRESULT_SUCCEEDED(graph.Built());
        EXPECT_HRESULT_FAILED(graph.Connect());
    }
    EXPECT_EQ(objectsBefore, CBaseObject::ObjectsActive());
    EXPECT_EQ(0, camsim::LiveFilters());
}
