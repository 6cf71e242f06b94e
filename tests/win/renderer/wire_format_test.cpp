// The driver link's records as bytes on the wire, seen from the simulated
// camera: the state reply that each getter reads, and the state query and the
// set commands that the renderer sends (the frame-size command and the frame:
// driver_link_test.cpp). Control codes, byte
// offsets, parameter codes and lengths are written out as numbers here, so a
// wrong value in the shared protocol declarations, which the renderer and the
// simulated driver both compile, turns these tests red.
#include "renderer_test_support.h"

#include <array>
#include <cstring>
#include <functional>

namespace {

using camsim::CameraWith;
using Bytes = std::array<uint8_t, 32>;

const uint32_t kGetState = 0x230604;
const uint32_t kSetParameter = 0x230608;

// Byte n of the field at offset 4 k is 0x(k+1)(n+1), so a value read from the
// wrong offset or in the wrong byte order names the bytes it came from.
const Bytes kMarkedReply = {
    0x11, 0x12, 0x13, 0x14, // 0 CurrentWidth
    0x21, 0x22, 0x23, 0x24, // 4 CurrentHeight
    0x31, 0x32, 0x33, 0x34, // 8 DefaultSizeIndex
    0x41, 0x42, 0x43, 0x44, // 12 DefaultFps
    0x51, 0x52, 0x53, 0x54, // 16 UseCustomSize
    0x61, 0x62, 0x63, 0x64, // 20 CustomWidth
    0x71, 0x72, 0x73, 0x74, // 24 CustomHeight
    0x81, 0x82, 0x83, 0x84, // 28 Reserved, never read
};
const LONG kReserved = static_cast<LONG>(0x84838281u);

Bytes Logged(const camsim::LogEntry& entry) {
    Bytes bytes;
    std::memcpy(bytes.data(), entry.input, bytes.size());
    return bytes;
}

struct GetterCase {
    const char* name;
    std::function<std::vector<LONG>(IZeloRenderConfig*)> call; // the out values, in parameter order
    std::vector<LONG> fields;                                  // the reply's fields they must be
};

const GetterCase kGetters[] = {
    {"GetCurrentZeloSize",
     [](IZeloRenderConfig* c) {
         LONG width = -7, height = -7;
         EXPECT_EQ(S_OK, c->GetCurrentZeloSize(&width, &height));
         return std::vector<LONG>{width, height};
     },
     {0x14131211, 0x24232221}},
    {"GetDefaultZeloSize",
     [](IZeloRenderConfig* c) {
         LONG szType = -7;
         EXPECT_EQ(S_OK, c->GetDefaultZeloSize(&szType));
         return std::vector<LONG>{szType};
     },
     {0x34333231}},
    {"GetDefaultFPS",
     [](IZeloRenderConfig* c) {
         LONG fps = -7;
         EXPECT_EQ(S_OK, c->GetDefaultFPS(&fps));
         return std::vector<LONG>{fps};
     },
     {0x44434241}},
    {"GetCustomSize",
     [](IZeloRenderConfig* c) {
         LONG useCustom = -7, width = -7, height = -7;
         EXPECT_EQ(S_OK, c->GetCustomSize(&useCustom, &width, &height));
         return std::vector<LONG>{useCustom, width, height};
     },
     {0x54535251, 0x64636261, 0x74737271}},
};

TEST(WireFormatStateReply, EachGetterReturnsTheFieldsAtItsOwnOffsets) {
    CameraWith cam(640, 480);
    TestRenderer r = NewRenderer();
    for (const GetterCase& c : kGetters) {
        SCOPED_TRACE(c.name);
        cam.camera().ClearLog();
        cam.camera().AnswerNextStateQueryWith(kMarkedReply);
        const std::vector<LONG> values = c.call(r.config.Get());
        EXPECT_EQ(c.fields, values);
        for (LONG value : values) EXPECT_NE(kReserved, value);
        Requests log(cam.camera());
        ASSERT_EQ(1u, log.size());
        EXPECT_EQ(kGetState, log[0].code);
        EXPECT_TRUE(log[0].succeeded);
    }
}

TEST(WireFormatStateReply, ZeroInTheFirstFourBytesMeansNoNews) {
    CameraWith cam(640, 480);
    cam.camera().SetSettings(2, 25, 0, 0, 0);
    TestRenderer r = NewRenderer();
    LONG width = -7, height = -7;
    ASSERT_EQ(S_OK, r.config->GetCurrentZeloSize(&width, &height));
    ASSERT_EQ(320, width);
    // Only bytes 0 to 3 are zero: nothing of the reply is taken.
    Bytes noNews = kMarkedReply;
    noNews[0] = noNews[1] = noNews[2] = noNews[3] = 0;
    cam.camera().AnswerNextStateQueryWith(noNews);
    EXPECT_EQ(S_OK, r.config->GetCurrentZeloSize(&width, &height));
    EXPECT_EQ(320, width);
    EXPECT_EQ(240, height);
    LONG fps = -7;
    cam.camera().AnswerNextStateQueryWith(noNews);
    EXPECT_EQ(S_OK, r.config->GetDefaultFPS(&fps));
    EXPECT_EQ(25, fps);
    // A zero anywhere else does not stop the reply: the height at 4 is taken.
    Bytes zeroHeight = kMarkedReply;
    zeroHeight[4] = zeroHeight[5] = zeroHeight[6] = zeroHeight[7] = 0;
    cam.camera().AnswerNextStateQueryWith(zeroHeight);
    EXPECT_EQ(S_OK, r.config->GetCurrentZeloSize(&width, &height));
    EXPECT_EQ(0x14131211, width);
    EXPECT_EQ(0, height);
}

TEST(WireFormatRequests, StateQuerySendsThirtyTwoZeroBytesAndOffersThirtyTwo) {
    CameraWith cam(640, 480);
    TestRenderer r = NewRenderer();
    // Also after a reply that filled every byte: each query starts from zero.
    cam.camera().AnswerNextStateQueryWith(kMarkedReply);
    LONG fps = 0;
    EXPECT_EQ(S_OK, r.config->GetDefaultFPS(&fps));
    cam.camera().ClearLog();
    EXPECT_EQ(S_OK, r.config->GetDefaultFPS(&fps));
    Requests log(cam.camera());
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(kGetState, log[0].code);
    EXPECT_EQ(32u, log[0].inputLength);
    EXPECT_EQ(32u, log[0].outputLength);
    EXPECT_EQ(Bytes{}, Logged(log[0]));
}

struct SetterCase {
    const char* name;
    std::function<HRESULT(IZeloRenderConfig*)> call;
    uint32_t length;
    Bytes bytes; // the record, zero beyond its length
};

const SetterCase kSetters[] = {
    {"SetDefaultZeloSize(3)",
     [](IZeloRenderConfig* c) { return c->SetDefaultZeloSize(3); },
     8,
     {0x01, 0, 0, 0, 0x03, 0, 0, 0}},
    {"SetDefaultZeloSize(-1)",
     [](IZeloRenderConfig* c) { return c->SetDefaultZeloSize(-1); },
     8,
     {0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"SetDefaultFPS(300)",
     [](IZeloRenderConfig* c) { return c->SetDefaultFPS(300); },
     8,
     {0x03, 0, 0, 0, 0x2C, 0x01, 0, 0}},
    {"SetCustomSize(5, 258, 772)",
     [](IZeloRenderConfig* c) { return c->SetCustomSize(5, 258, 772); },
     16,
     {0x04, 0, 0, 0, 0x05, 0, 0, 0, 0x02, 0x01, 0, 0, 0x04, 0x03, 0, 0}},
};

TEST(WireFormatRequests, EachSetterSendsItsCodeThenItsValuesInItsLength) {
    CameraWith cam(640, 480);
    TestRenderer r = NewRenderer();
    for (const SetterCase& c : kSetters) {
        SCOPED_TRACE(c.name);
        cam.camera().ClearLog();
        c.call(r.config.Get());
        Requests log(cam.camera());
        ASSERT_EQ(1u, log.size());
        EXPECT_EQ(kSetParameter, log[0].code);
        EXPECT_EQ(c.length, log[0].inputLength);
        EXPECT_EQ(0u, log[0].outputLength);
        EXPECT_EQ(c.bytes, Logged(log[0]));
    }
}

} // namespace
