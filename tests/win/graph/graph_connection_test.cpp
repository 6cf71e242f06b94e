// Connecting the test source to the renderer in Wine's filter graph manager:
// the camera driver decides whether the connection stands.
#include <gtest/gtest.h>

#include "renderer_graph.h"

using namespace graph_test;

namespace {

// Fields not set here, such as the frame count and the generator, keep the defaults of
// TestSourceConfig.
TestSourceConfig Source(LONG width, LONG height, bool videoInfo2 = false) {
    TestSourceConfig config;
    config.nWidth = width;
    config.nHeight = height;
    config.bVideoInfo2 = videoInfo2;
    return config;
}

// Both ends are asked, because a failed attempt that cleaned up one pin alone would still block a
// later connection of the other.
void ExpectNotConnected(const CRendererGraph& graph) {
    ComPtr<IPin> peer;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, graph.RendererPin()->ConnectedTo(&peer));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, graph.Source()->OutputPin()->ConnectedTo(&peer));
}

} // namespace

TEST(GraphConnection, IsRefusedWithoutACamera) {
    camsim::Cameras none;
    CRendererGraph graph(Source(320, 240));
    ASSERT_HRESULT_SUCCEEDED(graph.Built());
    EXPECT_HRESULT_FAILED(graph.Connect());
    ExpectNotConnected(graph);
}

// The injected failure is used up by the first attempt, so the second Connect on the same graph
// meets a willing driver.
TEST(GraphConnection, IsRefusedWhenTheDriverRefusesTheFrameSize) {
    camsim::CameraWith cameras(640, 480);
    const camsim::Camera camera = cameras.camera();
    CRendererGraph graph(Source(320, 240));
    ASSERT_HRESULT_SUCCEEDED(graph.Built());
    // Cleared after building, so that the log checked below holds just what the connection attempt
    // sent.
    camera.ClearLog();
    camera.FailNext(IOCTL_CAMERA_SET_PARAMETER, 1, CAMERA_PARAM_FRAME_SIZE);

    EXPECT_HRESULT_FAILED(graph.Connect());
    ExpectNotConnected(graph);
    const std::vector<camsim::LogEntry> log = camera.Log();
    // Exactly one command, carrying the camera's 640 x 480 and not the source's 320 x 240: the
    // refusal was not answered with a retry or another size.
    ASSERT_EQ((std::vector<std::pair<int32_t, int32_t>>{{640, 480}}), FrameSizeCommands(log));
    ASSERT_FALSE(log.empty());
    // The refused command is the last entry, so nothing more went to the driver after it.
    EXPECT_TRUE(log.back().injected);

    // The refused attempt left both pins free: once the driver agrees, the
    // same pins connect.
    EXPECT_HRESULT_SUCCEEDED(graph.Connect());
}

// Runs once for each of the two format blocks, since the renderer has to read the dimensions from
// either layout.
TEST(GraphConnection, StandsWithTheCameraSizeAnnouncedNotTheInputSize) {
    for (bool videoInfo2 : {false, true}) {
        SCOPED_TRACE(videoInfo2 ? "VIDEOINFOHEADER2" : "VIDEOINFOHEADER");
        camsim::CameraWith cameras(640, 480);
        const camsim::Camera camera = cameras.camera();
        CRendererGraph graph(Source(320, 240, videoInfo2));
        ASSERT_HRESULT_SUCCEEDED(graph.Built());
        camera.ClearLog();

        ASSERT_HRESULT_SUCCEEDED(graph.Connect());
        EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{640, 480}}), FrameSizeCommands(camera.Log()));
        const CAMSIM_INFO info = camera.Info();
        EXPECT_TRUE(info.FrameSizeAnnounced);
        EXPECT_EQ(640, info.FrameWidth);
        EXPECT_EQ(480, info.FrameHeight);

        ComPtr<IPin> peer;
        ASSERT_HRESULT_SUCCEEDED(graph.RendererPin()->ConnectedTo(&peer));
        EXPECT_EQ(graph.Source()->OutputPin(), peer.Get());
        AM_MEDIA_TYPE mt = {};
        ASSERT_HRESULT_SUCCEEDED(graph.RendererPin()->ConnectionMediaType(&mt));
        EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_RGB24, mt.subtype));
        EXPECT_TRUE(IsEqualGUID(videoInfo2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo, mt.formattype));
        // ConnectionMediaType hands out a copy whose format block belongs to the caller.
        FreeMediaType(mt);
    }
}
