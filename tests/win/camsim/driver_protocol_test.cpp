// The simulated driver's camera protocol, request by request: what it
// answers, what it accepts and every refusal, as seen through DeviceIoControl
// and the driver's own log.
#include <gtest/gtest.h>

#include <vector>

#include "camsim.h"
#include "camsim_test_util.h"

namespace {

using namespace camsim_test;

std::vector<int32_t> Fields(const CAMERA_STATE& s) {
    return {s.CurrentWidth,  s.CurrentHeight, s.DefaultSizeIndex, s.DefaultFps,
            s.UseCustomSize, s.CustomWidth,   s.CustomHeight,     s.Reserved};
}

// Gives each test a newly declared 640 x 480 camera, so expectations can start from the default
// state and an empty log.
class DriverProtocol : public ::testing::Test {
protected:
    camsim::CameraWith m_Cameras{640, 480};
    camsim::Camera cam = m_Cameras.camera();

    // The one log entry since the last clear; fails the test if there is not exactly one.
    camsim::LogEntry OnlyEntry() const {
        std::vector<camsim::LogEntry> log = cam.Log();
        // A non-fatal check, because ASSERT macros cannot be used in a function that returns a
        // value. The default entry returned for an empty log keeps the caller from reading past
        // its end.
        EXPECT_EQ(log.size(), 1u);
        return log.empty() ? camsim::LogEntry{} : log[0];
    }
};

TEST_F(DriverProtocol, StateQueryAnswersTheDefaultsInTheSameRecord) {
    CAMERA_STATE state;
    DWORD returned = 0;
    state = CAMERA_STATE{};
    ASSERT_TRUE(cam.Send(IOCTL_CAMERA_GET_STATE, &state, sizeof(state), &state, sizeof(state), &returned));
    EXPECT_EQ(returned, 32u);
    // Current size, size index 4, 30 frames per second, then custom flag, custom width, custom
    // height and the reserved word, all zero.
    EXPECT_EQ(Fields(state), (std::vector<int32_t>{640, 480, 4, 30, 0, 0, 0, 0}));
    camsim::LogEntry entry = OnlyEntry();
    // Compared with the literal number, so a changed definition of the constant would be noticed
    // here.
    EXPECT_EQ(entry.code, 0x230604u);
    EXPECT_EQ(entry.inputLength, 32u);
    EXPECT_EQ(entry.outputLength, 32u);
    EXPECT_TRUE(entry.succeeded);
    EXPECT_FALSE(entry.injected);
}

TEST_F(DriverProtocol, StateQueryRefusesEveryOtherLength) {
    struct Case {
        DWORD in, out;
    };
    // Both lengths must be exactly 32. One byte more or less on either side is refused, and so are
    // buffers with room to spare, such as 64 and 64.
    const Case cases[] = {{31, 32}, {32, 31}, {33, 32}, {32, 33}, {0, 32}, {32, 0}, {0, 0}, {64, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "in " << c.in << " out " << c.out);
        cam.ClearLog();
        uint8_t buffer[64] = {};
        EXPECT_FALSE(cam.Send(IOCTL_CAMERA_GET_STATE, buffer, c.in, buffer, c.out));
        camsim::LogEntry entry = OnlyEntry();
        // A refused request is logged with the lengths the caller gave.
        EXPECT_EQ(entry.inputLength, c.in);
        EXPECT_EQ(entry.outputLength, c.out);
        EXPECT_FALSE(entry.succeeded);
    }
}

TEST_F(DriverProtocol, SetCommandsAtTheirExactLengthsChangeTheState) {
    ASSERT_TRUE(SendParameter(cam, CAMERA_PARAM_DEFAULT_SIZE, 2));
    EXPECT_EQ(Fields(cam.State()), (std::vector<int32_t>{320, 240, 2, 30, 0, 0, 0, 0}));
    ASSERT_TRUE(SendParameter(cam, CAMERA_PARAM_DEFAULT_FPS, 25));
    EXPECT_EQ(cam.State().DefaultFps, 25);
    // The custom size takes over the current size while index 2 stays stored beneath it.
    ASSERT_TRUE(SendParameter(cam, CAMERA_PARAM_CUSTOM_SIZE, 1, 800, 600));
    EXPECT_EQ(Fields(cam.State()), (std::vector<int32_t>{800, 600, 2, 25, 1, 800, 600, 0}));
    // Flag 0 returns to the size of index 2, 320 x 240, but the custom values of 800 x 600 are
    // kept.
    ASSERT_TRUE(SendParameter(cam, CAMERA_PARAM_CUSTOM_SIZE, 0, 800, 600));
    EXPECT_EQ(Fields(cam.State()), (std::vector<int32_t>{320, 240, 2, 25, 0, 800, 600, 0}));
    ASSERT_TRUE(SendFrameSize(cam, 352, 288));
    CAMSIM_INFO info = cam.Info();
    EXPECT_TRUE(info.FrameSizeAnnounced);
    EXPECT_EQ(info.FrameWidth, 352);
    EXPECT_EQ(info.FrameHeight, 288);

    std::vector<camsim::LogEntry> log = cam.Log();
    ASSERT_EQ(log.size(), 5u);
    // The first word is the parameter code, followed by its values. The length varies with the
    // code: 8 bytes for one value, 12 for two, 16 for three.
    const std::vector<int32_t> words[] = {{1, 2}, {3, 25}, {4, 1, 800, 600}, {4, 0, 800, 600}, {2, 352, 288}};
    const uint32_t lengths[] = {8, 8, 16, 16, 12};
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].code, 0x230608u);
        EXPECT_EQ(log[i].inputLength, lengths[i]);
        EXPECT_EQ(log[i].outputLength, 0u);
        EXPECT_EQ(log[i].Words(), words[i]);
        EXPECT_TRUE(log[i].succeeded);
    }
}

TEST_F(DriverProtocol, DefaultSizeIndexSelectsEachCameraSize) {
    // Index and size are read back through the protocol and compared with the shared size table,
    // so driver and table cannot drift apart unnoticed.
    for (int32_t index = 0; index < CAMERA_SIZE_COUNT; ++index) {
        ASSERT_TRUE(SendParameter(cam, CAMERA_PARAM_DEFAULT_SIZE, index));
        CAMERA_STATE state;
        ASSERT_TRUE(QueryState(cam, &state));
        EXPECT_EQ(state.DefaultSizeIndex, index);
        EXPECT_EQ(state.CurrentWidth, g_CameraSizes[index][0]);
        EXPECT_EQ(state.CurrentHeight, g_CameraSizes[index][1]);
    }
}

TEST_F(DriverProtocol, SetCommandsOfAnyOtherLengthAreRefused) {
    const uint32_t codes[] = {CAMERA_PARAM_DEFAULT_SIZE, CAMERA_PARAM_FRAME_SIZE, CAMERA_PARAM_DEFAULT_FPS,
                              CAMERA_PARAM_CUSTOM_SIZE};
    const DWORD lengths[] = {0, 3, 4, 8, 12, 16, 20};
    const std::vector<int32_t> before = Fields(cam.State());
    for (uint32_t code : codes) {
        for (DWORD length : lengths) {
            // Skips the one valid length of the code, which leaves 7 - 1 = 6 wrong lengths for
            // each of the four codes.
            if (length == CameraParameterLength(code)) continue;
            SCOPED_TRACE(testing::Message() << "code " << code << " length " << length);
            cam.ClearLog();
            // 1, 16 and 16 are acceptable values for all four codes, so the length is the one
            // reason left for the refusal.
            EXPECT_FALSE(SendParameter(cam, code, 1, 16, 16, length));
            camsim::LogEntry entry = OnlyEntry();
            EXPECT_EQ(entry.inputLength, length);
            EXPECT_FALSE(entry.succeeded);
        }
    }
    EXPECT_EQ(Fields(cam.State()), before);
    EXPECT_FALSE(cam.Info().FrameSizeAnnounced);
}

TEST_F(DriverProtocol, UnknownParameterCodesAreRefusedAtEveryLength) {
    // 0x80000001 differs from the valid code 1 in its top bit alone, so the code has to be
    // compared in full.
    const uint32_t codes[] = {0, 5, 6, 0x80000001u, 0xFFFFFFFFu};
    const DWORD lengths[] = {4, 8, 12, 16};
    for (uint32_t code : codes) {
        for (DWORD length : lengths) {
            SCOPED_TRACE(testing::Message() << "code " << code << " length " << length);
            EXPECT_FALSE(SendParameter(cam, code, 1, 2, 3, length));
        }
    }
    EXPECT_EQ(cam.Info().Accepted[CAMSIM_SET_PARAMETER], 0u);
    // Five codes at four lengths make 20 requests, counted although none was accepted.
    EXPECT_EQ(cam.Info().Requests[CAMSIM_SET_PARAMETER], 20u);
}

TEST_F(DriverProtocol, SetCommandWithAnOutputBufferIsRefused) {
    CAMERA_PARAMETER p = {CAMERA_PARAM_DEFAULT_FPS, 15, 0, 0};
    uint8_t out[8];
    // The 8 bytes of input are a valid frame-rate command by themselves; the output buffer is what
    // gets it refused.
    EXPECT_FALSE(cam.Send(IOCTL_CAMERA_SET_PARAMETER, &p, 8, out, sizeof(out)));
    EXPECT_EQ(cam.State().DefaultFps, 30);
}

TEST_F(DriverProtocol, ValuesTheCameraCannotTakeAreRefusedAndChangeNothing) {
    struct Case {
        uint32_t code;
        int32_t v1, v2, v3;
    };
    const Case cases[] = {
        {CAMERA_PARAM_DEFAULT_SIZE, -1, 0, 0},         {CAMERA_PARAM_DEFAULT_SIZE, 7, 0, 0},
        {CAMERA_PARAM_DEFAULT_FPS, 0, 0, 0},           {CAMERA_PARAM_DEFAULT_FPS, -30, 0, 0},
        {CAMERA_PARAM_CUSTOM_SIZE, 1, -8, 8},          {CAMERA_PARAM_CUSTOM_SIZE, 0, 8, -8},
        {CAMERA_PARAM_CUSTOM_SIZE, 1, 0, 480},         {CAMERA_PARAM_CUSTOM_SIZE, 5, 640, 0},
        {CAMERA_PARAM_CUSTOM_SIZE, 1, 100000, 100000}, {CAMERA_PARAM_FRAME_SIZE, -1, 1, 0},
        {CAMERA_PARAM_FRAME_SIZE, 1, -1, 0},           {CAMERA_PARAM_FRAME_SIZE, 100000, 100000, 0},
        {CAMERA_PARAM_FRAME_SIZE, INT32_MAX, 1, 0},
    };
    const std::vector<int32_t> before = Fields(cam.State());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " values " << c.v1 << ", " << c.v2 << ", " << c.v3);
        cam.ClearLog();
        EXPECT_FALSE(SendParameter(cam, c.code, c.v1, c.v2, c.v3));
        camsim::LogEntry entry = OnlyEntry();
        EXPECT_FALSE(entry.succeeded);
        EXPECT_EQ(entry.Words()[1], c.v1);
    }
    EXPECT_EQ(Fields(cam.State()), before);
    EXPECT_FALSE(cam.Info().FrameSizeAnnounced);
}

TEST_F(DriverProtocol, CustomFlagIsKeptAsSent) {
    // Any non-zero flag turns the custom size on, but 5 is reported back as 5 and not reduced to
    // 1.
    ASSERT_TRUE(SendParameter(cam, CAMERA_PARAM_CUSTOM_SIZE, 5, 1280, 720));
    CAMERA_STATE state;
    ASSERT_TRUE(QueryState(cam, &state));
    EXPECT_EQ(Fields(state), (std::vector<int32_t>{1280, 720, 4, 30, 5, 1280, 720, 0}));
}

TEST_F(DriverProtocol, FrameBeforeAnyFrameSizeIsRefused) {
    // 921600 bytes is the right length for the camera's current 640 x 480. It is refused all the
    // same, since the current size does not stand in for an announced one.
    EXPECT_FALSE(SendFrame(cam, Pattern(921600, 1)));
    // No announcement is not the same as an announced 0 x 0, for which an empty frame would be
    // accepted.
    EXPECT_FALSE(SendFrame(cam, {}));
    EXPECT_FALSE(cam.Info().HasFrame);
    EXPECT_TRUE(cam.LastFrame().empty());
}

TEST_F(DriverProtocol, FrameLengthMustEqualTheAnnouncedSizesFrameLength) {
    struct Case {
        int32_t width, height, length;
    };
    // Rows are padded to 4 bytes: 1 x 1 is 4 bytes, width 2 gives rows of 8,
    // width 5 rows of 16.
    const Case cases[] = {{1, 1, 4},          {2, 1, 8}, {5, 1, 16}, {5, 3, 48}, {3, 2, 24},
                          {640, 480, 921600}, {0, 0, 0}, {0, 7, 0},  {7, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ASSERT_TRUE(SendFrameSize(cam, c.width, c.height));
        if (c.length > 0) {
            EXPECT_FALSE(SendFrame(cam, Pattern(static_cast<size_t>(c.length) - 1, 3)));
        }
        EXPECT_FALSE(SendFrame(cam, Pattern(static_cast<size_t>(c.length) + 1, 3)));
        EXPECT_FALSE(SendFrame(cam, Pattern(static_cast<size_t>(c.length) + 4, 3)));
        std::vector<uint8_t> frame = Pattern(static_cast<size_t>(c.length), static_cast<uint8_t>(c.width));
        EXPECT_TRUE(SendFrame(cam, frame));
        CAMSIM_INFO info = cam.Info();
        EXPECT_TRUE(info.HasFrame);
        EXPECT_EQ(info.LastFrameWidth, c.width);
        EXPECT_EQ(info.LastFrameHeight, c.height);
        EXPECT_EQ(info.LastFrameLength, c.length);
        EXPECT_EQ(cam.LastFrame(), frame);
    }
}

TEST_F(DriverProtocol, FrameFollowsTheLatestAcceptedFrameSize) {
    ASSERT_TRUE(SendFrameSize(cam, 4, 4));
    ASSERT_TRUE(SendFrameSize(cam, 2, 2));
    // 48 bytes would fit the earlier 4 x 4, with 4 rows of 12. The later 2 x 2 counts, with 2 rows
    // of 8.
    EXPECT_FALSE(SendFrame(cam, Pattern(48, 0)));
    EXPECT_TRUE(SendFrame(cam, Pattern(16, 0)));
    // A refused size command leaves the announced size as it was.
    EXPECT_FALSE(SendFrameSize(cam, -4, 4));
    EXPECT_TRUE(SendFrame(cam, Pattern(16, 9)));
    EXPECT_EQ(cam.LastFrame(), Pattern(16, 9));
}

TEST_F(DriverProtocol, FrameOfAnotherSizeThanTheOutputIsAcceptedAsAnnounced) {
    ASSERT_TRUE(SendFrameSize(cam, 320, 240));
    // 320 x 3 bytes a row times 240 rows is 230400. The announced size decides the length, and the
    // output size stays at 640.
    std::vector<uint8_t> frame = Pattern(230400, 5);
    ASSERT_TRUE(SendFrame(cam, frame));
    EXPECT_EQ(cam.LastFrame(), frame);
    EXPECT_EQ(cam.State().CurrentWidth, 640);
}

TEST_F(DriverProtocol, FrameIsLoggedWithItsLengthAndFirstBytes) {
    ASSERT_TRUE(SendFrameSize(cam, 640, 480));
    cam.ClearLog();
    std::vector<uint8_t> frame = Pattern(921600, 11);
    ASSERT_TRUE(SendFrame(cam, frame));
    camsim::LogEntry entry = OnlyEntry();
    EXPECT_EQ(entry.code, 0x23060Cu);
    EXPECT_EQ(entry.inputLength, 921600u);
    EXPECT_EQ(entry.outputLength, 0u);
    EXPECT_TRUE(entry.succeeded);
    EXPECT_EQ(std::vector<uint8_t>(entry.input, entry.input + 32),
              std::vector<uint8_t>(frame.begin(), frame.begin() + 32));
}

TEST_F(DriverProtocol, LargeFrameReadsBackWhole) {
    // Larger than one read of the support library.
    ASSERT_TRUE(SendFrameSize(cam, 1024, 768));
    // Rows of 1024 x 3 = 3072 bytes need no padding; 768 of them make 2359296 bytes.
    std::vector<uint8_t> frame = Pattern(2359296, 17);
    ASSERT_TRUE(SendFrame(cam, frame));
    EXPECT_EQ(cam.LastFrame(), frame);
}

TEST_F(DriverProtocol, OtherControlCodesAreRefusedAndLogged) {
    // Every transfer method: 0x230605 is METHOD_IN_DIRECT, 0x230607 METHOD_NEITHER.
    const DWORD codes[] = {0x230600, 0x230610, 0x230605, 0x230607, 0x220604};
    for (DWORD code : codes) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        cam.ClearLog();
        CAMERA_STATE state = {};
        // Both lengths are those of a valid state query, so the code is the reason for the
        // refusal.
        EXPECT_FALSE(cam.Send(code, &state, sizeof(state), &state, sizeof(state)));
        camsim::LogEntry entry = OnlyEntry();
        EXPECT_EQ(entry.code, code);
        EXPECT_FALSE(entry.succeeded);
    }
    EXPECT_EQ(cam.Info().Requests[CAMSIM_OTHER_CODE], 5u);
    EXPECT_EQ(cam.Info().Accepted[CAMSIM_OTHER_CODE], 0u);
}

TEST_F(DriverProtocol, CountersTellRequestsFromAcceptedOnesByCode) {
    CAMERA_STATE state;
    ASSERT_TRUE(QueryState(cam, &state));
    ASSERT_TRUE(QueryState(cam, &state));
    // Parameter code 9 is unknown. The request still counts for the set command, which gives two
    // requests and one accepted together with the frame size below.
    EXPECT_FALSE(SendParameter(cam, 9, 0));
    ASSERT_TRUE(SendFrameSize(cam, 1, 1));
    // One byte short of the 4 that a 1 x 1 frame takes.
    EXPECT_FALSE(SendFrame(cam, Pattern(3, 0)));
    ASSERT_TRUE(SendFrame(cam, Pattern(4, 0)));
    CAMSIM_INFO info = cam.Info();
    EXPECT_EQ(info.Requests[CAMSIM_GET_STATE], 2u);
    EXPECT_EQ(info.Accepted[CAMSIM_GET_STATE], 2u);
    EXPECT_EQ(info.Requests[CAMSIM_SET_PARAMETER], 2u);
    EXPECT_EQ(info.Accepted[CAMSIM_SET_PARAMETER], 1u);
    EXPECT_EQ(info.Requests[CAMSIM_SEND_FRAME], 2u);
    EXPECT_EQ(info.Accepted[CAMSIM_SEND_FRAME], 1u);
    // Refusals by the protocol's own rules do not count as injected failures.
    EXPECT_EQ(info.Injected, 0u);
}

} // namespace
