// The simulated driver's own control code as the test-support library drives
// it: current size, settings, injected failures, width-0 replies, the log,
// the last frame and resets, each checked through the camera protocol.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "camsim.h"
#include "camsim_test_util.h"

namespace {

using namespace camsim_test;

// Steers one simulated camera through the driver's private control code and checks the effect from
// two sides. Camera methods such as SetSettings or FailNext change the driver's state, the helpers
// QueryState, SendParameter, SendFrameSize and SendFrame then send protocol requests, and State,
// Info, Log and LastFrame read back the driver's own view. Control requests leave no log entries,
// which is why the tests can expect exact log lengths. Where the library's methods hide the
// details, tests send raw control records to check offsets, buffer sizes and refusals.
class DriverControl : public ::testing::Test {
protected:
    camsim::CameraWith m_Cameras{640, 480};
    // Taken from m_Cameras and therefore declared after it, because members are initialised in
    // declaration order.
    camsim::Camera cam = m_Cameras.camera();
};

TEST_F(DriverControl, CurrentSizeHoldsUntilASizeCommandIsAccepted) {
    cam.SetCurrentSize(1280, 720);
    CAMERA_STATE state;
    ASSERT_TRUE(QueryState(cam, &state));
    EXPECT_EQ(state.CurrentWidth, 1280);
    EXPECT_EQ(state.CurrentHeight, 720);
    // The override sets the current size alone. The index stays at its default of 4, whose size is
    // 640 x 480.
    EXPECT_EQ(state.DefaultSizeIndex, 4);
    // A frame-size or frame-rate command does not touch it.
    ASSERT_TRUE(SendFrameSize(cam, 320, 240));
    ASSERT_TRUE(SendParameter(cam, CAMERA_PARAM_DEFAULT_FPS, 15));
    ASSERT_TRUE(QueryState(cam, &state));
    EXPECT_EQ(state.CurrentWidth, 1280);
    // An accepted size command works out the current size anew and so ends the override: index 1
    // is 176 x 144.
    ASSERT_TRUE(SendParameter(cam, CAMERA_PARAM_DEFAULT_SIZE, 1));
    ASSERT_TRUE(QueryState(cam, &state));
    EXPECT_EQ(state.CurrentWidth, 176);
    EXPECT_EQ(state.CurrentHeight, 144);
}

TEST_F(DriverControl, CurrentSizeIsTakenAsGivenAndLeavesNoLogEntry) {
    // The control path skips the checks of the protocol, which refuses negative sizes, so tests
    // can put the camera into states that no command could produce.
    cam.SetCurrentSize(-3, 0);
    EXPECT_EQ(cam.State().CurrentWidth, -3);
    EXPECT_EQ(cam.State().CurrentHeight, 0);
    EXPECT_TRUE(cam.Log().empty());
}

TEST_F(DriverControl, SettingsAreReportedAsGivenAndTheCurrentSizeFollowsThem) {
    struct Case {
        int32_t index, fps, useCustom, customWidth, customHeight;
        int32_t width, height;
    };
    const Case cases[] = {
        {2, 15, 0, 0, 0, 320, 240}, {6, 25, 0, 1024, 768, 720, 576}, {0, 60, 1, 1024, 768, 1024, 768},
        {3, 5, 7, 99, 33, 99, 33},  {-1, 30, 0, 0, 0, 99, 33}, // an index without a size keeps the size before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " custom " << c.useCustom);
        cam.SetSettings(c.index, c.fps, c.useCustom, c.customWidth, c.customHeight);
        CAMERA_STATE state;
        ASSERT_TRUE(QueryState(cam, &state));
        EXPECT_EQ(state.CurrentWidth, c.width);
        EXPECT_EQ(state.CurrentHeight, c.height);
        EXPECT_EQ(state.DefaultSizeIndex, c.index);
        EXPECT_EQ(state.DefaultFps, c.fps);
        EXPECT_EQ(state.UseCustomSize, c.useCustom);
        EXPECT_EQ(state.CustomWidth, c.customWidth);
        EXPECT_EQ(state.CustomHeight, c.customHeight);
    }
    EXPECT_EQ(cam.Log().size(), 5u); // the queries only
}

TEST_F(DriverControl, InjectedFailuresHitExactlyTheNextRequestsOfTheirCode) {
    cam.FailNext(IOCTL_CAMERA_GET_STATE, 2);
    // Reading the info does not use up a fault: both are still pending for the queries below.
    EXPECT_EQ(cam.Info().PendingFaults[CAMSIM_GET_STATE], 2u);
    CAMERA_STATE state;
    ASSERT_TRUE(SendParameter(cam, CAMERA_PARAM_DEFAULT_FPS, 20)); // other code: not counted
    EXPECT_FALSE(QueryState(cam, &state));
    EXPECT_FALSE(QueryState(cam, &state));
    EXPECT_TRUE(QueryState(cam, &state));
    EXPECT_EQ(state.DefaultFps, 20);

    // Entry 0 is the frame-rate command, 1 and 2 are the failed queries, 3 is the query that got
    // through.
    std::vector<camsim::LogEntry> log = cam.Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[0].succeeded);
    for (size_t i = 1; i <= 2; ++i) {
        EXPECT_FALSE(log[i].succeeded);
        EXPECT_TRUE(log[i].injected);
    }
    EXPECT_TRUE(log[3].succeeded);
    EXPECT_FALSE(log[3].injected);
    CAMSIM_INFO info = cam.Info();
    EXPECT_EQ(info.Injected, 2u);
    EXPECT_EQ(info.PendingFaults[CAMSIM_GET_STATE], 0u);
    // Injected failures count as requests but not as accepted ones: three queries, one accepted.
    EXPECT_EQ(info.Requests[CAMSIM_GET_STATE], 3u);
    EXPECT_EQ(info.Accepted[CAMSIM_GET_STATE], 1u);
}

TEST_F(DriverControl, InjectedFailureOfEachCodeChangesNothing) {
    ASSERT_TRUE(SendFrameSize(cam, 1, 1));
    // A 1 x 1 frame is 4 bytes because rows are padded. The three frames of this test differ in
    // their seed, so the stored one can be told apart.
    ASSERT_TRUE(SendFrame(cam, Pattern(4, 1)));

    cam.FailNext(IOCTL_CAMERA_SET_PARAMETER, 1);
    // Index 0 would be a valid choice, so the refusal comes from the fault, and both index and
    // current size must stay.
    EXPECT_FALSE(SendParameter(cam, CAMERA_PARAM_DEFAULT_SIZE, 0));
    EXPECT_EQ(cam.State().DefaultSizeIndex, 4);
    EXPECT_EQ(cam.State().CurrentWidth, 640);

    cam.FailNext(IOCTL_CAMERA_SEND_FRAME, 1);
    EXPECT_FALSE(SendFrame(cam, Pattern(4, 2)));
    EXPECT_EQ(cam.LastFrame(), Pattern(4, 1));
    // Succeeds without a new size command: the failed frame used up the fault and left the
    // announced 1 x 1 in place.
    EXPECT_TRUE(SendFrame(cam, Pattern(4, 3)));
    EXPECT_EQ(cam.LastFrame(), Pattern(4, 3));
    EXPECT_EQ(cam.Info().Injected, 2u);
}

TEST_F(DriverControl, InjectedFailureIsUsedUpAlsoByARequestThatWouldBeRefused) {
    // The request would be refused anyway: the fault is still used up by it.
    cam.FailNext(IOCTL_CAMERA_GET_STATE, 1);
    uint8_t buffer[8] = {};
    // Eight bytes is the wrong length for a state query, which takes 32 each way. The entry is
    // still marked as injected, so the fault is applied ahead of the length check.
    EXPECT_FALSE(cam.Send(IOCTL_CAMERA_GET_STATE, buffer, 8, buffer, 8));
    std::vector<camsim::LogEntry> log = cam.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].injected);
    CAMERA_STATE state;
    EXPECT_TRUE(QueryState(cam, &state));
}

TEST_F(DriverControl, ParameterCodeLimitsAnInjectedSetCommandFailure) {
    // The third argument narrows the fault to one parameter code. Set commands with other
    // parameters pass and do not use it up.
    cam.FailNext(IOCTL_CAMERA_SET_PARAMETER, 1, CAMERA_PARAM_FRAME_SIZE);
    EXPECT_TRUE(SendParameter(cam, CAMERA_PARAM_DEFAULT_SIZE, 2));
    EXPECT_TRUE(SendParameter(cam, CAMERA_PARAM_CUSTOM_SIZE, 0, 0, 0));
    EXPECT_FALSE(SendFrameSize(cam, 320, 240));
    EXPECT_FALSE(cam.Info().FrameSizeAnnounced);
    EXPECT_TRUE(SendFrameSize(cam, 320, 240));
    EXPECT_EQ(cam.Info().Injected, 1u);
}

TEST_F(DriverControl, CountZeroCancelsAPendingFailure) {
    cam.FailNext(IOCTL_CAMERA_GET_STATE, 5);
    // A new count replaces the pending one. If counts were added up, 5 + 0 would still fail the
    // query below.
    cam.FailNext(IOCTL_CAMERA_GET_STATE, 0);
    CAMERA_STATE state;
    EXPECT_TRUE(QueryState(cam, &state));
    EXPECT_EQ(cam.Info().Injected, 0u);
}

TEST_F(DriverControl, FailuresCanOnlyBeInjectedForProtocolCodes) {
    // Neither a neighbouring code nor the control code itself can be given a fault; the call
    // throws.
    EXPECT_THROW(cam.FailNext(0x230610, 1), std::runtime_error);
    EXPECT_THROW(cam.FailNext(IOCTL_CAMSIM_CONTROL, 1), std::runtime_error);
}

TEST_F(DriverControl, WidthZeroRepliesKeepTheOtherFieldsAndSucceed) {
    // Custom size is on, so the real current size is 800 x 600, which makes the zeroed width in
    // the reply stand out.
    cam.SetSettings(2, 25, 1, 800, 600);
    cam.SetWidthZeroReplies(true);
    CAMERA_STATE state;
    ASSERT_TRUE(QueryState(cam, &state));
    EXPECT_EQ(state.CurrentWidth, 0);
    EXPECT_EQ(state.CurrentHeight, 600);
    EXPECT_EQ(state.DefaultSizeIndex, 2);
    EXPECT_EQ(state.DefaultFps, 25);
    EXPECT_EQ(state.UseCustomSize, 1);
    EXPECT_EQ(state.CustomWidth, 800);
    EXPECT_EQ(state.CustomHeight, 600);
    // The driver's own view keeps the real width.
    EXPECT_EQ(cam.State().CurrentWidth, 800);
    EXPECT_TRUE(cam.Info().WidthZeroReplies);

    cam.SetWidthZeroReplies(false);
    ASSERT_TRUE(QueryState(cam, &state));
    EXPECT_EQ(state.CurrentWidth, 800);
}

TEST_F(DriverControl, LogRecordsEveryRequestInOrderUntilCleared) {
    CAMERA_STATE state;
    ASSERT_TRUE(QueryState(cam, &state));
    // Refused for the width of -1, yet logged below with its four words: parameter code 4, flag 5,
    // -1 and 7.
    ASSERT_TRUE(SendParameter(cam, CAMERA_PARAM_CUSTOM_SIZE, 5, -1, 7, 16) == FALSE);
    // A size of 0 x 0 is accepted and makes the frame length 0, so the empty frame that follows is
    // valid.
    ASSERT_TRUE(SendFrameSize(cam, 0, 0));
    ASSERT_TRUE(SendFrame(cam, {}));
    std::vector<camsim::LogEntry> log = cam.Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].code, static_cast<uint32_t>(IOCTL_CAMERA_GET_STATE));
    EXPECT_EQ(log[1].code, static_cast<uint32_t>(IOCTL_CAMERA_SET_PARAMETER));
    EXPECT_EQ(log[1].Words(), (std::vector<int32_t>{4, 5, -1, 7}));
    EXPECT_FALSE(log[1].succeeded);
    EXPECT_EQ(log[2].Words(), (std::vector<int32_t>{2, 0, 0}));
    EXPECT_EQ(log[3].code, static_cast<uint32_t>(IOCTL_CAMERA_SEND_FRAME));
    EXPECT_EQ(log[3].inputLength, 0u);
    EXPECT_TRUE(log[3].succeeded);
    EXPECT_TRUE(log[3].Words().empty());

    cam.ClearLog();
    EXPECT_TRUE(cam.Log().empty());
    ASSERT_TRUE(QueryState(cam, &state));
    EXPECT_EQ(cam.Log().size(), 1u);
}

TEST_F(DriverControl, LogKeepsTheLatestEntriesWhenItOverflows) {
    // Six more than the log holds. The frame rate serves as a serial number: rates 1 to 6 are
    // pushed out, so the oldest entry kept carries 7 and the newest carries the last rate sent.
    const int32_t sent = CAMSIM_LOG_CAPACITY + 6;
    for (int32_t fps = 1; fps <= sent; ++fps) ASSERT_TRUE(SendParameter(cam, CAMERA_PARAM_DEFAULT_FPS, fps));
    std::vector<camsim::LogEntry> log = cam.Log();
    ASSERT_EQ(log.size(), static_cast<size_t>(CAMSIM_LOG_CAPACITY));
    EXPECT_EQ(log.front().Words()[1], 7);
    EXPECT_EQ(log.back().Words()[1], sent);
}

TEST_F(DriverControl, LogReadsFromASequenceNumberAsFarAsTheBufferReaches) {
    for (int32_t fps = 1; fps <= 5; ++fps) ASSERT_TRUE(SendParameter(cam, CAMERA_PARAM_DEFAULT_FPS, fps));
    CAMSIM_CONTROL c = {};
    c.Operation = CAMSIM_OP_READ_LOG;
    // Sequence numbers start at 0, so 1 asks for the second command, the one with rate 2.
    c.Value[0] = 1;
    // Room for the header and two entries. Four entries are available from number 1 on, so the
    // reply stops after two, while Total still reports 5.
    struct Reply {
        CAMSIM_LOG_HEADER header;
        CAMSIM_LOG_ENTRY entries[2];
    } reply = {};
    DWORD returned = 0;
    ASSERT_TRUE(cam.Send(IOCTL_CAMSIM_CONTROL, &c, sizeof(c), &reply, sizeof(reply), &returned));
    EXPECT_EQ(returned, sizeof(reply));
    EXPECT_EQ(reply.header.Total, 5u);
    EXPECT_EQ(reply.header.First, 1u);
    EXPECT_EQ(reply.header.Count, 2u);
    int32_t fps[2];
    // The logged input is a byte array with the parameter code in its first four bytes and the
    // rate in the next four; memcpy reads it without relying on alignment.
    for (int i = 0; i < 2; ++i) std::memcpy(&fps[i], reply.entries[i].Input + 4, sizeof(int32_t));
    EXPECT_EQ(fps[0], 2);
    EXPECT_EQ(fps[1], 3);

    c.Value[0] = 9; // beyond the end: nothing
    ASSERT_TRUE(cam.Send(IOCTL_CAMSIM_CONTROL, &c, sizeof(c), &reply, sizeof(reply), &returned));
    EXPECT_EQ(reply.header.Count, 0u);
    EXPECT_EQ(returned, sizeof(CAMSIM_LOG_HEADER));
    // Even a reply without entries needs its header, so a buffer one byte shorter is refused.
    EXPECT_FALSE(cam.Send(IOCTL_CAMSIM_CONTROL, &c, sizeof(c), &reply, sizeof(CAMSIM_LOG_HEADER) - 1));
}

TEST_F(DriverControl, ResetOfOneCameraLeavesTheOthersAlone) {
    // This set takes the place of the fixture's camera, so the test works on these two and leaves
    // cam alone.
    camsim::Cameras cams({{"A", 320, 240}, {"B", 160, 120}});
    ASSERT_TRUE(SendParameter(cams[0], CAMERA_PARAM_DEFAULT_FPS, 12));
    ASSERT_TRUE(SendParameter(cams[1], CAMERA_PARAM_DEFAULT_FPS, 24));
    cams[1].FailNext(IOCTL_CAMERA_SEND_FRAME, 3);
    cams[1].Reset();
    CAMSIM_INFO reset = cams[1].Info();
    // Reset goes back to the driver's default of 640 x 480, not to the 160 x 120 this camera was
    // declared with.
    EXPECT_EQ(reset.State.CurrentWidth, 640);
    EXPECT_EQ(reset.State.CurrentHeight, 480);
    EXPECT_EQ(reset.State.DefaultSizeIndex, 4);
    EXPECT_EQ(reset.State.DefaultFps, 30);
    EXPECT_EQ(reset.PendingFaults[CAMSIM_SEND_FRAME], 0u);
    EXPECT_EQ(reset.Requests[CAMSIM_SET_PARAMETER], 0u);
    EXPECT_TRUE(cams[1].Log().empty());
    EXPECT_EQ(cams[0].State().DefaultFps, 12);
    EXPECT_EQ(cams[0].State().CurrentWidth, 320);
    EXPECT_EQ(cams[0].Log().size(), 1u);
}

TEST_F(DriverControl, NewCamerasStartFromTheDefaultsWhateverAnEarlierTestLeft) {
    cam.SetSettings(6, 50, 1, 8, 8);
    cam.SetWidthZeroReplies(true);
    cam.FailNext(IOCTL_CAMERA_GET_STATE, 4);
    ASSERT_TRUE(SendFrameSize(cam, 1, 1));
    ASSERT_TRUE(SendFrame(cam, Pattern(4, 0)));
    // Device 7 can be controlled although one camera is declared. Its size is changed to show
    // below that a new declaration also resets devices outside its own list.
    camsim::Camera(7).SetCurrentSize(1, 1);

    // Made while the fixture's set is still in scope, so it takes over the device that was just
    // altered.
    camsim::Cameras fresh({{"Fresh", 352, 288}});
    CAMSIM_INFO info = fresh[0].Info();
    EXPECT_EQ(info.State.CurrentWidth, 352);
    EXPECT_EQ(info.State.CurrentHeight, 288);
    EXPECT_EQ(info.State.DefaultSizeIndex, 4);
    EXPECT_EQ(info.State.DefaultFps, 30);
    EXPECT_EQ(info.State.UseCustomSize, 0);
    EXPECT_FALSE(info.WidthZeroReplies);
    EXPECT_FALSE(info.FrameSizeAnnounced);
    EXPECT_FALSE(info.HasFrame);
    EXPECT_EQ(info.PendingFaults[CAMSIM_GET_STATE], 0u);
    EXPECT_TRUE(fresh[0].Log().empty());
    EXPECT_EQ(camsim::Camera(7).State().CurrentWidth, 640);
}

TEST_F(DriverControl, ControlRequestsOfTheWrongShapeAreRefused) {
    CAMSIM_CONTROL c = {};
    c.Operation = CAMSIM_OP_GET_INFO;
    CAMSIM_INFO info;
    // The control record and the info buffer are each cut by 4 bytes in turn; neither is served in
    // part.
    EXPECT_FALSE(cam.Send(IOCTL_CAMSIM_CONTROL, &c, sizeof(c) - 4, &info, sizeof(info)));
    EXPECT_FALSE(cam.Send(IOCTL_CAMSIM_CONTROL, &c, sizeof(c), &info, sizeof(info) - 4));
    c.Operation = 99;
    EXPECT_FALSE(cam.Send(IOCTL_CAMSIM_CONTROL, &c, sizeof(c), nullptr, 0));
    c.Operation = CAMSIM_OP_READ_FRAME; // no frame yet
    uint8_t byte;
    EXPECT_FALSE(cam.Send(IOCTL_CAMSIM_CONTROL, &c, sizeof(c), &byte, 1));
    // Refused control requests stay out of the log just like successful ones.
    EXPECT_TRUE(cam.Log().empty());
}

TEST_F(DriverControl, FrameReadsStopAtTheFramesEnd) {
    ASSERT_TRUE(SendFrameSize(cam, 2, 2));
    // A 2 x 2 frame has rows of 6 bytes padded to 8, so 16 bytes in total.
    ASSERT_TRUE(SendFrame(cam, Pattern(16, 40)));
    CAMSIM_CONTROL c = {};
    c.Operation = CAMSIM_OP_READ_FRAME;
    c.Value[0] = 10;
    uint8_t tail[32] = {};
    DWORD returned = 0;
    ASSERT_TRUE(cam.Send(IOCTL_CAMSIM_CONTROL, &c, sizeof(c), tail, sizeof(tail), &returned));
    // Reading from offset 10 leaves 16 - 10 = 6 bytes, however much larger the buffer is.
    EXPECT_EQ(returned, 6u);
    std::vector<uint8_t> expected = Pattern(16, 40);
    EXPECT_EQ(std::vector<uint8_t>(tail, tail + 6), std::vector<uint8_t>(expected.begin() + 10, expected.end()));
    // An offset past the frame's end is refused, unlike a log read past the end, which succeeds
    // with no entries.
    c.Value[0] = 17;
    EXPECT_FALSE(cam.Send(IOCTL_CAMSIM_CONTROL, &c, sizeof(c), tail, sizeof(tail)));
    c.Value[0] = -1;
    EXPECT_FALSE(cam.Send(IOCTL_CAMSIM_CONTROL, &c, sizeof(c), tail, sizeof(tail)));
}

TEST(CamerasDeclaration, MoreCamerasThanDevicesAreRefused) {
    std::vector<camsim::CameraSpec> nine(9, camsim::CameraSpec("Cam"));
    EXPECT_THROW(camsim::Cameras cams(nine), std::out_of_range);
    camsim::Cameras two({{"A"}, {"B"}});
    // Indexing a set is bounded by the cameras declared in it, so 2 throws although such a device
    // exists. A Camera made directly is bounded by the device count, with 7 as the highest index.
    EXPECT_THROW(two[2], std::out_of_range);
    EXPECT_THROW(camsim::Camera(8), std::out_of_range);
}

} // namespace
