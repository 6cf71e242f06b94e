// The simulated driver's state reply as bytes on the wire: where its own reply
// puts each field, and the raw reply a test hands it for the next query. The
// control code and the offsets are written out as numbers here, so that the
// record's declaration is not the only thing that says where a field lives.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "camsim.h"

namespace {

using Bytes = std::array<uint8_t, 32>;

const DWORD kGetState = 0x230604;

// The little-endian 32-bit value at a byte offset.
int32_t At(const Bytes& bytes, size_t offset) {
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
                                static_cast<uint32_t>(bytes[offset + 2]) << 16 |
                                static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// A state query on raw bytes: 32 zero bytes in, the reply in the same buffer.
BOOL Query(const camsim::Camera& cam, Bytes* reply) {
    reply->fill(0);
    return cam.Send(kGetState, reply->data(), 32, reply->data(), 32);
}

// Byte n of the field at offset 4 k is 0x(k+1)(n+1): a value read from the
// wrong offset or in the wrong byte order shows where it came from.
const Bytes kMarked = {0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24, 0x31, 0x32, 0x33, 0x34, 0x41, 0x42, 0x43, 0x44,
                       0x51, 0x52, 0x53, 0x54, 0x61, 0x62, 0x63, 0x64, 0x71, 0x72, 0x73, 0x74, 0x81, 0x82, 0x83, 0x84};

class DriverStateReply : public ::testing::Test {
protected:
    camsim::CameraWith m_Cameras{640, 480};
    camsim::Camera cam = m_Cameras.camera();
};

TEST_F(DriverStateReply, OwnReplyPutsEachFieldAtItsOffset) {
    // Custom size in use, then a current size of its own: seven distinct values.
    cam.SetSettings(3, 25, 5, 1280, 720);
    cam.SetCurrentSize(1000, 500);
    Bytes reply;
    ASSERT_TRUE(Query(cam, &reply));
    EXPECT_EQ(1000, At(reply, 0));  // CurrentWidth
    EXPECT_EQ(500, At(reply, 4));   // CurrentHeight
    EXPECT_EQ(3, At(reply, 8));     // DefaultSizeIndex
    EXPECT_EQ(25, At(reply, 12));   // DefaultFps
    EXPECT_EQ(5, At(reply, 16));    // UseCustomSize
    EXPECT_EQ(1280, At(reply, 20)); // CustomWidth
    EXPECT_EQ(720, At(reply, 24));  // CustomHeight
    EXPECT_EQ(0, At(reply, 28));    // Reserved
}

TEST_F(DriverStateReply, RawReplyAnswersTheNextQueryOnly) {
    cam.AnswerNextStateQueryWith(kMarked);
    Bytes reply;
    DWORD returned = 0;
    reply.fill(0);
    ASSERT_TRUE(cam.Send(kGetState, reply.data(), 32, reply.data(), 32, &returned));
    EXPECT_EQ(32u, returned);
    EXPECT_EQ(kMarked, reply);
    ASSERT_TRUE(Query(cam, &reply));
    EXPECT_EQ(640, At(reply, 0));
    EXPECT_EQ(480, At(reply, 4));
    EXPECT_EQ(4, At(reply, 8));
    // The camera's own state was never touched.
    EXPECT_EQ(640, cam.State().CurrentWidth);

    std::vector<camsim::LogEntry> log = cam.Log();
    ASSERT_EQ(2u, log.size());
    for (const camsim::LogEntry& entry : log) {
        EXPECT_EQ(kGetState, entry.code);
        EXPECT_TRUE(entry.succeeded);
        Bytes request;
        std::memcpy(request.data(), entry.input, request.size());
        EXPECT_EQ(Bytes{}, request);
    }
}

TEST_F(DriverStateReply, RawReplyIsSentAsItIsWhateverTheWidthZeroMode) {
    // A zero width and a nonzero Reserved go out unchanged, and width-0 mode
    // does not clear the width of a raw reply.
    Bytes zeroWidth = kMarked;
    zeroWidth[0] = zeroWidth[1] = zeroWidth[2] = zeroWidth[3] = 0;
    const Bytes* replies[] = {&zeroWidth, &kMarked};
    cam.SetWidthZeroReplies(true);
    for (const Bytes* raw : replies) {
        cam.AnswerNextStateQueryWith(*raw);
        Bytes reply;
        ASSERT_TRUE(Query(cam, &reply));
        EXPECT_EQ(*raw, reply);
    }
    Bytes reply;
    ASSERT_TRUE(Query(cam, &reply));
    EXPECT_EQ(0, At(reply, 0));
    EXPECT_EQ(480, At(reply, 4));
}

TEST_F(DriverStateReply, RawReplyWaitsForAQueryThatIsAnswered) {
    cam.AnswerNextStateQueryWith(kMarked);
    uint8_t shortBuffer[32] = {};
    EXPECT_FALSE(cam.Send(kGetState, shortBuffer, 31, shortBuffer, 32));
    EXPECT_EQ(0, shortBuffer[0]);
    cam.FailNext(kGetState, 1);
    Bytes reply;
    EXPECT_FALSE(Query(cam, &reply));
    ASSERT_TRUE(Query(cam, &reply));
    EXPECT_EQ(kMarked, reply);
}

TEST_F(DriverStateReply, ResetDropsAPendingRawReply) {
    cam.AnswerNextStateQueryWith(kMarked);
    cam.Reset();
    Bytes reply;
    ASSERT_TRUE(Query(cam, &reply));
    EXPECT_EQ(640, At(reply, 0));
    EXPECT_EQ(0, At(reply, 28));
}

TEST_F(DriverStateReply, RawReplyRequestOfAnotherLengthIsRefused) {
    uint8_t request[40] = {};
    request[0] = CAMSIM_OP_NEXT_STATE_REPLY;
    for (size_t i = 4; i < sizeof(request); ++i) request[i] = 0x5A;
    const DWORD lengths[] = {32, 35, 37, 40};
    for (DWORD length : lengths) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(cam.Send(IOCTL_CAMSIM_CONTROL, request, length, nullptr, 0));
    }
    Bytes reply;
    ASSERT_TRUE(Query(cam, &reply));
    EXPECT_EQ(640, At(reply, 0));
}

} // namespace
