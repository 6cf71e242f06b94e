// The driver link as the simulated camera driver sees it: the state query and
// its cache behind the four getters, the set commands with their exact
// records, and the result of every request with no device, a failing request
// and a succeeding one.
#include "renderer_test_support.h"

namespace {

using camsim::Cameras;
using camsim::CameraWith;

struct Getters {
    LONG currentWidth = -7, currentHeight = -7, sizeIndex = -7, fps = -7, useCustom = -7, customWidth = -7,
         customHeight = -7;
};

// Calls the four getters once each, expecting S_OK from every one.
Getters ReadAll(IZeloRenderConfig* config) {
    Getters g;
    EXPECT_EQ(S_OK, config->GetCurrentZeloSize(&g.currentWidth, &g.currentHeight));
    EXPECT_EQ(S_OK, config->GetDefaultZeloSize(&g.sizeIndex));
    EXPECT_EQ(S_OK, config->GetDefaultFPS(&g.fps));
    EXPECT_EQ(S_OK, config->GetCustomSize(&g.useCustom, &g.customWidth, &g.customHeight));
    return g;
}

void ExpectGetters(const Getters& g, std::vector<LONG> expected) {
    EXPECT_EQ(expected, (std::vector<LONG>{g.currentWidth, g.currentHeight, g.sizeIndex, g.fps, g.useCustom,
                                           g.customWidth, g.customHeight}));
}

// One setter of IZeloRenderConfig with the record it must send.
struct SetterCase {
    const char* name;
    HRESULT (*call)(IZeloRenderConfig*);
    std::vector<int32_t> words; // code, then values
    uint32_t length;
    HRESULT result; // what the simulated driver makes of the values
};

void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.name; }

const SetterCase kSetters[] = {
    {"SetDefaultZeloSize",
     [](IZeloRenderConfig* c) { return c->SetDefaultZeloSize(3); },
     {CAMERA_PARAM_DEFAULT_SIZE, 3},
     8,
     S_OK},
    // The index goes out as it is; the driver judges it and refuses this one.
    {"SetDefaultZeloSize(-1)",
     [](IZeloRenderConfig* c) { return c->SetDefaultZeloSize(-1); },
     {CAMERA_PARAM_DEFAULT_SIZE, -1},
     8,
     E_FAIL},
    {"SetDefaultFPS",
     [](IZeloRenderConfig* c) { return c->SetDefaultFPS(15); },
     {CAMERA_PARAM_DEFAULT_FPS, 15},
     8,
     S_OK},
    {"SetCustomSize",
     [](IZeloRenderConfig* c) { return c->SetCustomSize(1, 800, 600); },
     {CAMERA_PARAM_CUSTOM_SIZE, 1, 800, 600},
     16,
     S_OK},
    // The flag goes out as passed, not reduced to 0 or 1.
    {"SetCustomSize(5)",
     [](IZeloRenderConfig* c) { return c->SetCustomSize(5, 320, 240); },
     {CAMERA_PARAM_CUSTOM_SIZE, 5, 320, 240},
     16,
     S_OK},
};

TEST(DriverLinkWithoutDevice, GettersAnswerZeroAndEveryRequestFails) {
    Cameras none;
    TestRenderer r = NewRenderer();
    ExpectGetters(ReadAll(r.config.Get()), {0, 0, 0, 0, 0, 0, 0});
    for (const SetterCase& c : kSetters) EXPECT_EQ(E_FAIL, c.call(r.config.Get())) << c.name;
    SourceFrame frame(4, 4);
    EXPECT_EQ(E_FAIL, r.config->SendFrameToDriverEx(frame.data(), 4, 4));
}

TEST(DriverLinkWithoutDevice, CameraThatNeverAnsweredReceivesNothing) {
    // The only camera hands out a handle that fails every request, so no
    // device is held and nothing reaches any device afterwards.
    Cameras cams({{camsim::kDefaultName, 640, 480, camsim::Variant::DeadHandle},
                  {"Lacks IKsObject", 640, 480, camsim::Variant::NoKsObject}});
    TestRenderer r = NewRenderer();
    cams[0].ClearLog();
    cams[1].ClearLog();
    ExpectGetters(ReadAll(r.config.Get()), {0, 0, 0, 0, 0, 0, 0});
    for (const SetterCase& c : kSetters) EXPECT_EQ(E_FAIL, c.call(r.config.Get())) << c.name;
    EXPECT_EQ(0u, cams[0].Log().size());
    EXPECT_EQ(0u, cams[1].Log().size());
}

TEST(DriverLinkGetters, EachGetterSendsOneStateQueryOfThirtyTwoZeroBytes) {
    CameraWith cam(640, 480);
    cam.camera().SetSettings(2, 25, 5, 800, 600);
    TestRenderer r = NewRenderer();
    cam.camera().ClearLog();
    // UseCustomSize comes back as the driver keeps it, not reduced to 1.
    ExpectGetters(ReadAll(r.config.Get()), {800, 600, 2, 25, 5, 800, 600});
    Requests log(cam.camera());
    ASSERT_EQ(4u, log.size());
    for (const auto& entry : log.log) {
        EXPECT_EQ(IOCTL_CAMERA_GET_STATE, entry.code);
        EXPECT_EQ(32u, entry.inputLength);
        EXPECT_EQ(32u, entry.outputLength);
        EXPECT_EQ(std::vector<int32_t>(8, 0), entry.Words());
        EXPECT_TRUE(entry.succeeded);
    }
}

TEST(DriverLinkGetters, FailedStateQueryLeavesTheValuesOfTheLastReplyTaken) {
    CameraWith cam(640, 480);
    cam.camera().SetSettings(1, 20, 0, 0, 0);
    TestRenderer r = NewRenderer();
    ExpectGetters(ReadAll(r.config.Get()), {176, 144, 1, 20, 0, 0, 0});
    cam.camera().SetSettings(3, 10, 1, 100, 50);
    cam.camera().FailNext(IOCTL_CAMERA_GET_STATE, 4);
    ExpectGetters(ReadAll(r.config.Get()), {176, 144, 1, 20, 0, 0, 0});
    // The next reply that comes through is taken whole.
    ExpectGetters(ReadAll(r.config.Get()), {100, 50, 3, 10, 1, 100, 50});
}

TEST(DriverLinkGetters, ReplyWithWidthZeroKeepsAllSevenCachedValues) {
    CameraWith cam(640, 480);
    TestRenderer r = NewRenderer();
    ExpectGetters(ReadAll(r.config.Get()), {640, 480, 4, 30, 0, 0, 0});
    cam.camera().SetSettings(6, 60, 1, 352, 288);
    cam.camera().SetWidthZeroReplies(true);
    ExpectGetters(ReadAll(r.config.Get()), {640, 480, 4, 30, 0, 0, 0});
    cam.camera().SetWidthZeroReplies(false);
    ExpectGetters(ReadAll(r.config.Get()), {352, 288, 6, 60, 1, 352, 288});
}

TEST(DriverLinkGetters, FreshRendererReportsZeroUntilAReplyIsTaken) {
    // A camera that always answers width 0: its replies are never taken.
    CameraWith cam(640, 480);
    cam.camera().SetWidthZeroReplies(true);
    TestRenderer r = NewRenderer();
    ExpectGetters(ReadAll(r.config.Get()), {0, 0, 0, 0, 0, 0, 0});
}

TEST(DriverLinkGetters, NullOutParametersAreRefusedAndNothingIsSent) {
    CameraWith cam(640, 480);
    TestRenderer r = NewRenderer();
    cam.camera().ClearLog();
    LONG a = -7, b = -7;
    EXPECT_EQ(E_POINTER, r.config->GetCurrentZeloSize(&a, nullptr));
    EXPECT_EQ(E_POINTER, r.config->GetCurrentZeloSize(nullptr, &b));
    EXPECT_EQ(E_POINTER, r.config->GetDefaultZeloSize(nullptr));
    EXPECT_EQ(E_POINTER, r.config->GetDefaultFPS(nullptr));
    EXPECT_EQ(E_POINTER, r.config->GetCustomSize(&a, &b, nullptr));
    EXPECT_EQ(E_POINTER, r.config->GetCustomSize(nullptr, &a, &b));
    EXPECT_EQ(-7, a);
    EXPECT_EQ(-7, b);
    EXPECT_EQ(0u, cam.camera().Log().size());
}

class DriverLinkSetters : public ::testing::TestWithParam<SetterCase> {};

TEST_P(DriverLinkSetters, SendTheRecordOfTheirCodeWithItsExactLength) {
    const SetterCase& c = GetParam();
    CameraWith cam(640, 480);
    TestRenderer r = NewRenderer();
    cam.camera().ClearLog();
    EXPECT_EQ(c.result, c.call(r.config.Get()));
    Requests log(cam.camera());
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(IOCTL_CAMERA_SET_PARAMETER, log[0].code);
    EXPECT_EQ(c.length, log[0].inputLength);
    EXPECT_EQ(0u, log[0].outputLength);
    EXPECT_EQ(c.words, log[0].Words());
}

TEST_P(DriverLinkSetters, RefusedCommandGivesEFail) {
    const SetterCase& c = GetParam();
    CameraWith cam(640, 480);
    TestRenderer r = NewRenderer();
    cam.camera().FailNext(IOCTL_CAMERA_SET_PARAMETER, 1);
    EXPECT_EQ(E_FAIL, c.call(r.config.Get()));
    // No retry: the next call goes through.
    EXPECT_EQ(c.result, c.call(r.config.Get()));
    EXPECT_EQ(2u, Requests(cam.camera()).Count(IOCTL_CAMERA_SET_PARAMETER));
}

INSTANTIATE_TEST_SUITE_P(SetterCases, DriverLinkSetters, ::testing::ValuesIn(kSetters),
                         [](const ::testing::TestParamInfo<SetterCase>& info) {
                             return "Setter" + std::to_string(info.index);
                         });

TEST(DriverLinkSetters, GetterReportsWhatTheDriverReportsNotTheValueSet) {
    CameraWith cam(640, 480);
    TestRenderer r = NewRenderer();
    cam.camera().FailNext(IOCTL_CAMERA_SET_PARAMETER, 1, CAMERA_PARAM_DEFAULT_FPS);
    EXPECT_EQ(E_FAIL, r.config->SetDefaultFPS(15));
    LONG fps = 0;
    EXPECT_EQ(S_OK, r.config->GetDefaultFPS(&fps));
    EXPECT_EQ(30, fps);
    EXPECT_EQ(S_OK, r.config->SetDefaultFPS(15));
    EXPECT_EQ(S_OK, r.config->GetDefaultFPS(&fps));
    EXPECT_EQ(cam.camera().State().DefaultFps, fps);
    // The set command itself leaves the cache alone until the next reply.
    cam.camera().SetWidthZeroReplies(true);
    EXPECT_EQ(S_OK, r.config->SetDefaultZeloSize(2));
    LONG index = -1;
    EXPECT_EQ(S_OK, r.config->GetDefaultZeloSize(&index));
    EXPECT_EQ(4, index);
}

// Frame lengths on the wire: rows padded to 4 bytes.
struct FrameLengthCase {
    int32_t width, height;
    uint32_t length;
};

class DriverLinkFrames : public ::testing::TestWithParam<FrameLengthCase> {};

TEST_P(DriverLinkFrames, FrameFollowsItsSizeCommandWithThePaddedLength) {
    const FrameLengthCase& c = GetParam();
    CameraWith cam(c.width, c.height);
    TestRenderer r = NewRenderer();
    SourceFrame frame(c.width, c.height);
    cam.camera().ClearLog();
    EXPECT_EQ(S_OK, r.config->SendFrameToDriverEx(frame.data(), c.width, c.height));
    Requests log(cam.camera());
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ(0x230604u, log[0].code); // IOCTL_CAMERA_GET_STATE
    ExpectSizedFrame(log, 1, c.width, c.height);
    EXPECT_EQ(c.length, log[2].inputLength);
    EXPECT_EQ(frame.bytes(), cam.camera().LastFrame());
}

INSTANTIATE_TEST_SUITE_P(FrameLengths, DriverLinkFrames,
                         ::testing::Values(FrameLengthCase{1, 1, 4}, FrameLengthCase{2, 3, 24},
                                           FrameLengthCase{5, 2, 32}, FrameLengthCase{291, 3, 876 * 3},
                                           FrameLengthCase{640, 480, 1920 * 480}),
                         [](const ::testing::TestParamInfo<FrameLengthCase>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST(DriverLinkFrames, RefusedFrameGivesEFailAndTheNextGoesThrough) {
    CameraWith cam(8, 8);
    TestRenderer r = NewRenderer();
    SourceFrame frame(8, 8);
    cam.camera().FailNext(IOCTL_CAMERA_SEND_FRAME, 1);
    EXPECT_EQ(E_FAIL, r.config->SendFrameToDriverEx(frame.data(), 8, 8));
    EXPECT_EQ(S_OK, r.config->SendFrameToDriverEx(frame.data(), 8, 8));
    EXPECT_EQ(frame.bytes(), cam.camera().LastFrame());
}

TEST(DriverLinkFrames, RefusedFrameSizeCommandIsIgnoredAndTheFrameDecides) {
    CameraWith cam(8, 8);
    TestRenderer r = NewRenderer();
    SourceFrame first(8, 8, 1);
    SourceFrame second(8, 8, 2);
    ASSERT_EQ(S_OK, r.config->SendFrameToDriverEx(first.data(), 8, 8));
    cam.camera().ClearLog();
    cam.camera().FailNext(IOCTL_CAMERA_SET_PARAMETER, 1, CAMERA_PARAM_FRAME_SIZE);
    // The driver keeps the 8 x 8 announced before, so it takes the frame.
    EXPECT_EQ(S_OK, r.config->SendFrameToDriverEx(second.data(), 8, 8));
    Requests log(cam.camera());
    ASSERT_EQ(3u, log.size());
    EXPECT_FALSE(log[1].succeeded);
    EXPECT_EQ(IOCTL_CAMERA_SEND_FRAME, log[2].code);
    EXPECT_EQ(second.bytes(), cam.camera().LastFrame());
}

} // namespace
