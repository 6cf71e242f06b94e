// Frames that a host pushes through SendFrameToDriverEx are never
// de-interlaced, whatever the de-interlace option says: the camera gets what
// the same push gives with the option off, and the caller's frame keeps its
// bytes. Only samples rendered from the graph are blended.
#include "renderer_test_support.h"

#include <string.h>

#include "deinterlace.h"

namespace {

using camsim::CameraWith;

struct PushCase {
    const char* name;
    int32_t camWidth, camHeight, width, height;
    LONG keepAspect;
};

const PushCase kPushCases[] = {
    // Placed with factor 1 between bars of 2 rows: every source row reaches
    // the camera as it is.
    {"PlacedBetweenBars", 32, 24, 32, 20, 1},
    {"Stretched", 32, 24, 32, 20, 0},
    {"Enlarged", 32, 24, 16, 12, 1},
    // The camera's size: the caller's own memory goes to the driver.
    {"DirectKeepingAspect", 32, 24, 32, 24, 1},
    {"DirectStretched", 32, 24, 32, 24, 0},
};

void PrintTo(const PushCase& c, std::ostream* os) { *os << c.name; }

// Even rows dark, odd rows bright, so that blending a row with its
// neighbours changes every byte of it.
void Stripe(SourceFrame& frame) {
    const int32_t stride = Stride(frame.width());
    for (int32_t y = 0; y < frame.height(); ++y) {
        uint8_t* row = frame.data() + static_cast<size_t>(y) * stride;
        for (int32_t i = 0; i < 3 * frame.width(); ++i) {
            row[i] = static_cast<uint8_t>(y % 2 ? 200 + i % 50 : 20 + i % 40);
        }
    }
}

// Pushes frame with the case's keep-aspect option and the given de-interlace
// option; returns what the camera received.
std::vector<uint8_t> Pushed(const TestRenderer& r, const camsim::Camera& camera, const PushCase& c,
                            const SourceFrame& frame, LONG interlaced) {
    // Also clears the frame buffer, so earlier pushes leave nothing in the bars.
    EXPECT_EQ(S_OK, r.config->SetResizeParam(interlaced, c.keepAspect));
    camera.ClearLog();
    EXPECT_EQ(S_OK, r.config->SendFrameToDriverEx(frame.data(), frame.width(), frame.height()));
    Requests log(camera);
    EXPECT_EQ(3u, log.size());
    if (log.size() == 3u) ExpectSizedFrame(log, 1, c.camWidth, c.camHeight);
    return camera.LastFrame();
}

class PushedFrames : public ::testing::TestWithParam<PushCase> {};

TEST_P(PushedFrames, DeinterlaceOnSendsThePushedFrameUnblended) {
    const PushCase& c = GetParam();
    CameraWith cam(c.camWidth, c.camHeight);
    TestRenderer r = NewRenderer();
    SourceFrame frame(c.width, c.height);
    Stripe(frame);
    const std::vector<uint8_t> original = frame.bytes();

    const std::vector<uint8_t> plain = Pushed(r, cam.camera(), c, frame, 0);
    if (c.width == c.camWidth && c.height == c.camHeight) {
        EXPECT_TRUE(original == plain) << "the direct frame is not the caller's bytes";
    }
    // A blended frame would reach the camera differently, so the comparison
    // below tells the two apart.
    SourceFrame blended(c.width, c.height);
    memcpy(blended.data(), original.data(), original.size());
    DeinterlaceRgb24(blended.data(), blended.data(), c.width, c.height, Stride(c.width));
    ASSERT_FALSE(plain == Pushed(r, cam.camera(), c, blended, 0)) << "blending shows no difference";

    EXPECT_TRUE(plain == Pushed(r, cam.camera(), c, frame, 1)) << "the camera got a blended frame";
    EXPECT_TRUE(original == frame.bytes()) << "the caller's frame was written";
}

INSTANTIATE_TEST_SUITE_P(PushCases, PushedFrames, ::testing::ValuesIn(kPushCases),
                         [](const ::testing::TestParamInfo<PushCase>& info) { return std::string(info.param.name); });

} // namespace
