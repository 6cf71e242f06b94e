// Samples from the test source through Wine's filter graph manager into the
// renderer and on to the simulated camera, checked at the driver.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "camera_frames.h"
#include "deinterlace.h"
#include "frame_fitting.h"
#include "ippi_resize.h"
#include "renderer_graph.h"

using namespace graph_test;

namespace {

constexpr DWORD kStreamTimeout = 60000; // ms

// The camera frame that fitting `frame` (width x height) to a camWidth x
// camHeight camera must give, into a buffer that was black before.
std::vector<uint8_t> FittedFrame(const std::vector<uint8_t>& frame, int32_t width, int32_t height, int32_t camWidth,
                                 int32_t camHeight, bool keepAspect) {
    const int32_t srcStride = Stride(width), dstStride = Stride(camWidth);
    int32_t bufferLength = 0;
    EXPECT_TRUE(FrameBufferLengthChecked(camWidth, camHeight, &bufferLength));
    FrameFit fit{};
    EXPECT_TRUE(FitFrame(width, height, camWidth, camHeight, dstStride, keepAspect, &fit));
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferLength), 0);
    EXPECT_EQ(ippStsNoErr,
              ippiResize_8u_C3R(frame.data(), IppiSize{width, height}, srcStride, IppiRect{0, 0, width, height},
                                buffer.data() + fit.offset, dstStride, IppiSize{camWidth, camHeight}, fit.xFactor,
                                fit.yFactor, fit.interpolation));
    buffer.resize(static_cast<size_t>(dstStride) * camHeight);
    return buffer;
}

} // namespace

TEST(GraphStreaming, HundredsOfSamplesReachTheCameraInOrderEachAfterItsFrameSize) {
    constexpr int kFrames = 300;
    CCameraGraph g(64, 48, NumberedFrames(64, 48, kFrames, 1));
    const camsim::Camera& camera = g.camera;
    ASSERT_HRESULT_SUCCEEDED(g.Connect());

    ASSERT_EQ(S_OK, g.PlayToEnd(kStreamTimeout));

    const size_t length = static_cast<size_t>(FrameLength(64, 48));
    const std::vector<SentFrame> sent = SentFrames(camera.Log());
    ASSERT_EQ(static_cast<size_t>(kFrames), sent.size());
    for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i, FrameNumber(sent[i].head));
        // The log may keep just the beginning of a frame, so the expected frame is generated at
        // the length that was kept.
        EXPECT_EQ(NumberedFrame(i, sent[i].head.size()), sent[i].head);
        EXPECT_TRUE(sent[i].succeeded);
        EXPECT_TRUE(sent[i].sizeJustBefore);
        EXPECT_EQ(64, sent[i].announcedWidth);
        EXPECT_EQ(48, sent[i].announcedHeight);
        EXPECT_EQ(length, sent[i].length);
    }
    // Compares the last frame in full, beyond the part kept in the log.
    EXPECT_EQ(NumberedFrame(kFrames - 1, length), camera.LastFrame());
    EXPECT_EQ(static_cast<uint32_t>(kFrames), camera.Info().Accepted[CAMSIM_SEND_FRAME]);
    // Looks at the other end of the stream: what each delivery returned to the source.
    for (const TestDelivery& d : g.graph.Source()->Deliveries()) EXPECT_EQ(S_OK, d.hrReceive) << d.nFrame;
}

TEST(GraphStreaming, LargerFramesAreLetterboxedIntoTheCamera) {
    // 720 x 576 into 640 x 480 with keep-aspect: a 600 x 480 picture with 20
    // black columns on either side.
    constexpr int kFrames = 20;
    CCameraGraph g(640, 480, NumberedFrames(720, 576, kFrames, 2));
    const camsim::Camera& camera = g.camera;
    ASSERT_HRESULT_SUCCEEDED(g.graph.Built());
    // The first argument switches de-interlacing and the second keeps the aspect ratio. Config()
    // is filled in while the graph is built, hence the check of Built() before it.
    ASSERT_HRESULT_SUCCEEDED(g.graph.Config()->SetResizeParam(0, 1));
    ASSERT_HRESULT_SUCCEEDED(g.Connect());

    ASSERT_EQ(S_OK, g.PlayToEnd(kStreamTimeout));

    const std::vector<uint8_t> received = camera.LastFrame();
    const std::vector<uint8_t> last = NumberedFrame(kFrames - 1, static_cast<size_t>(FrameLength(720, 576)));
    // An ASSERT, because the loop below indexes into the received frame and needs its full length.
    ASSERT_EQ(FittedFrame(last, 720, 576, 640, 480, true), received);
    for (int32_t row = 0; row < 480; ++row) {
        // The outermost and innermost columns of both bars: the picture covers columns 20 to 619.
        // Row 1, column 620 starts at byte 1920 + 1860 = 3780.
        for (int32_t column : {0, 19, 620, 639}) {
            const size_t at = static_cast<size_t>(row) * 1920 + column * 3;
            ASSERT_EQ(0, received[at] | received[at + 1] | received[at + 2]) << row << ", " << column;
        }
    }
    EXPECT_EQ(static_cast<uint32_t>(kFrames), camera.Info().Accepted[CAMSIM_SEND_FRAME]);
}

namespace {

// 1 x 8 frames: stride 4, 32 bytes, so the driver's log holds each whole.
// Row 0, which the de-interlace copies, carries the frame's number; the
// other rows are noise.
constexpr int32_t kTinyHeight = 8;
constexpr size_t kTinyLength = 32;

// The content depends on nothing but the frame number, so TinyFrame can rebuild what the source
// sent. Frame 299 starts with the bytes 43, 1, 0, 0, as 299 = 256 + 43.
void FillTinyFrame(int nFrame, uint8_t* pBuffer, long cbBuffer) {
    uint32_t seed = static_cast<uint32_t>(nFrame) * 2654435761u + 1u;
    for (long i = 0; i < cbBuffer; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes the top byte, since the low bits of such a generator repeat after very few steps.
        pBuffer[i] = static_cast<uint8_t>(seed >> 24);
    }
    if (cbBuffer >= 4) {
        pBuffer[0] = static_cast<uint8_t>(nFrame);
        pBuffer[1] = static_cast<uint8_t>(nFrame >> 8);
        pBuffer[2] = 0;
        pBuffer[3] = 0;
    }
}

// De-interlaces in place, with source and destination the same buffer, at a width of 1 pixel and a
// stride of 4 bytes.
std::vector<uint8_t> TinyFrame(int nFrame, bool deinterlaced) {
    std::vector<uint8_t> frame(kTinyLength);
    FillTinyFrame(nFrame, frame.data(), static_cast<long>(frame.size()));
    if (deinterlaced) DeinterlaceRgb24(frame.data(), frame.data(), 1, kTinyHeight, 4);
    return frame;
}

} // namespace

TEST(GraphStreaming, DeinterlaceSwitchedWhileFramesFlowNeverSplitsASample) {
    constexpr int kFrames = 300;
    // The switch flips at any point of a frame's way through the renderer, but
    // not again before a whole frame has passed under the new setting, so
    // that both kinds of frame are sure to come. Should the flipping thread
    // fall behind, the source waits for its first flip before the last frames.
    CAMEvent evFlipped(TRUE);
    TestSourceConfig config = NumberedFrames(1, kTinyHeight, kFrames, 1);
    config.generator = [&evFlipped](int nFrame, uint8_t* pBuffer, long cbBuffer) {
        if (nFrame == kFrames - 10) evFlipped.Wait(kStreamTimeout);
        FillTinyFrame(nFrame, pBuffer, cbBuffer);
    };
    CCameraGraph g(1, kTinyHeight, config);
    const camsim::Camera& camera = g.camera;
    ASSERT_HRESULT_SUCCEEDED(g.Connect());
    IZeloRenderConfig* pConfig = g.graph.Config();
    ASSERT_HRESULT_SUCCEEDED(pConfig->SetResizeParam(1, 1));

    std::atomic<bool> done{false};
    CTestSourceFilter* pSource = g.graph.Source();
    std::thread flipper([&] {
        LARGE_INTEGER frequency, now;
        QueryPerformanceFrequency(&frequency);
        uint32_t seed = 1;
        size_t next = 2; // frames 0 and 1 pass de-interlaced
        for (LONG on = 0;; on ^= 1) {
            // The short waits only let the thread see the end of the stream.
            while (!done && !pSource->WaitForDeliveries(next, 10)) {
            }
            if (done) return;
            // Up to a frame's time on from the delivery, so that the flip
            // lands at varying points of the next frame.
            seed = seed * 1103515245u + 12345u;
            QueryPerformanceCounter(&now);
            const LONGLONG until = now.QuadPart + frequency.QuadPart / 1000 * ((seed >> 16) % 1000) / 1000;
            do {
                QueryPerformanceCounter(&now);
            } while (now.QuadPart < until);
            pConfig->SetResizeParam(on, 1);
            evFlipped.Set();
            // The frame after the one in flight is wholly under the new setting.
            next = pSource->Deliveries().size() + 2;
        }
    });
    const HRESULT hr = g.PlayToEnd(kStreamTimeout);
    done = true;
    flipper.join();
    ASSERT_EQ(S_OK, hr);

    const std::vector<SentFrame> sent = SentFrames(camera.Log());
    ASSERT_EQ(static_cast<size_t>(kFrames), sent.size());
    int blended = 0, untouched = 0;
    for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t> plain = TinyFrame(i, false), mixed = TinyFrame(i, true);
        ASSERT_NE(plain, mixed);
        if (sent[i].head == mixed) {
            ++blended;
        } else {
            EXPECT_EQ(plain, sent[i].head) << "neither wholly de-interlaced nor untouched";
            ++untouched;
        }
    }
    EXPECT_GT(blended, 0);
    EXPECT_GT(untouched, 0);
}

namespace {

// Frames numbered as FillNumberedFrame does; filling frame nAt first calls
// action. The source fills a frame once the renderer has sent the one before,
// so the action comes between frames nAt - 1 and nAt at the camera, whatever
// the timing.
TestSourceConfig NumberedFramesActingAt(LONG width, LONG height, int count, int milliseconds, int nAt,
                                        std::function<void()> action) {
    TestSourceConfig config = NumberedFrames(width, height, count, milliseconds);
    config.generator = [nAt, action](int nFrame, uint8_t* pBuffer, long cbBuffer) {
        if (nFrame == nAt) action();
        FillNumberedFrame(nFrame, pBuffer, cbBuffer);
    };
    return config;
}

} // namespace

TEST(GraphStreaming, CameraSizeChangedMidStreamTakesEffectWithTheNextFrame) {
    constexpr int kFrames = 200, kChangeAt = 20;
    const camsim::Camera* pCamera = nullptr; // set before the stream starts
    CCameraGraph g(640, 480, NumberedFramesActingAt(320, 240, kFrames, 2, kChangeAt, [&pCamera] {
                       pCamera->SetCurrentSize(320, 240);
                   }));
    const camsim::Camera& camera = g.camera;
    pCamera = &camera;
    ASSERT_HRESULT_SUCCEEDED(g.Connect());

    ASSERT_EQ(S_OK, g.PlayToEnd(kStreamTimeout));

    const size_t big = static_cast<size_t>(FrameLength(640, 480)), small = static_cast<size_t>(FrameLength(320, 240));
    const std::vector<SentFrame> sent = SentFrames(camera.Log());
    ASSERT_EQ(static_cast<size_t>(kFrames), sent.size());
    size_t before = 0;
    while (before < sent.size() && sent[before].announcedWidth == 640) ++before;
    EXPECT_EQ(static_cast<size_t>(kChangeAt), before);
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        const bool old = i < before;
        EXPECT_EQ(old ? 640 : 320, sent[i].announcedWidth);
        EXPECT_EQ(old ? 480 : 240, sent[i].announcedHeight);
        EXPECT_EQ(old ? big : small, sent[i].length);
        EXPECT_TRUE(sent[i].succeeded);
    }
    // At the camera's new size the frames go out as they came.
    EXPECT_EQ(NumberedFrame(kFrames - 1, small), camera.LastFrame());
}

TEST(GraphStreaming, FrameRefusedByTheDriverIsLostAndTheNextOneRendered) {
    constexpr int kFrames = 100, kRefusedAt = 10;
    const camsim::Camera* pCamera = nullptr; // set before the stream starts
    CCameraGraph g(64, 48, NumberedFramesActingAt(64, 48, kFrames, 1, kRefusedAt, [&pCamera] {
                       pCamera->FailNext(IOCTL_CAMERA_SEND_FRAME, 1);
                   }));
    const camsim::Camera& camera = g.camera;
    pCamera = &camera;
    ASSERT_HRESULT_SUCCEEDED(g.Connect());

    ASSERT_EQ(S_OK, g.PlayToEnd(kStreamTimeout));

    const std::vector<SentFrame> sent = SentFrames(camera.Log());
    ASSERT_EQ(static_cast<size_t>(kFrames), sent.size());
    int refused = -1;
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(i, FrameNumber(sent[i].head));
        if (!sent[i].succeeded) {
            EXPECT_EQ(-1, refused) << "a second refusal at " << i;
            EXPECT_TRUE(sent[i].injected);
            refused = i;
        }
    }
    ASSERT_EQ(kRefusedAt, refused);
    EXPECT_TRUE(sent[refused + 1].succeeded);
    EXPECT_EQ(static_cast<uint32_t>(kFrames - 1), camera.Info().Accepted[CAMSIM_SEND_FRAME]);
    // The base renderer keeps the refusal to itself: every delivery succeeded.
    const std::vector<TestDelivery> deliveries = g.graph.Source()->Deliveries();
    EXPECT_EQ(static_cast<size_t>(kFrames), deliveries.size());
    for (const TestDelivery& d : deliveries) EXPECT_EQ(S_OK, d.hrReceive) << d.nFrame;
}

namespace {

constexpr int kTypeChangeAt = 30;
constexpr uint8_t kOldValue = 0x40, kNewValue = 0xC0, kBeyondNewFrame = 0x11;

// Frames of the old type hold kOldValue; frames of the new, smaller type hold
// kNewValue for their own length and kBeyondNewFrame in the rest of the buffer,
// which only a renderer still reading the old size would see.
void FillTypeChangeFrame(int nFrame, uint8_t* pBuffer, long cbBuffer) {
    const long newLength = 160 * 3 * 120;
    for (long i = 0; i < cbBuffer; ++i) {
        pBuffer[i] = nFrame < kTypeChangeAt ? kOldValue : (i < newLength ? kNewValue : kBeyondNewFrame);
    }
}

} // namespace

// The source switches from 320 x 240 to 160 x 120 at frame 30, with the camera at 640 x 480. The
// camera's frames must keep their length while the renderer reads the smaller input.
TEST(GraphStreaming, MediaTypeChangedMidStreamIsFittedAtItsNewSize) {
    CMediaType changed;
    ASSERT_HRESULT_SUCCEEDED(MakeRgb24VideoType(160, 120, false, 20000, &changed));
    constexpr int kFrames = 60;
    TestSourceConfig config = NumberedFrames(320, 240, kFrames, 2);
    config.generator = FillTypeChangeFrame;
    config.nTypeChangeAt = kTypeChangeAt;
    // The configuration holds a pointer, so the media type is declared before the graph and
    // outlives it.
    config.pmtChange = &changed;
    CCameraGraph g(640, 480, config);
    const camsim::Camera& camera = g.camera;
    ASSERT_HRESULT_SUCCEEDED(g.graph.Built());
    ASSERT_HRESULT_SUCCEEDED(g.graph.Config()->SetResizeParam(0, 1));
    ASSERT_HRESULT_SUCCEEDED(g.Connect());

    ASSERT_EQ(S_OK, g.PlayToEnd(kStreamTimeout));

    const std::vector<camsim::LogEntry> log = camera.Log();
    const std::vector<SentFrame> sent = SentFrames(log);
    ASSERT_EQ(static_cast<size_t>(kFrames), sent.size());
    for (const SentFrame& frame : sent) {
        EXPECT_EQ(static_cast<uint32_t>(FrameLength(640, 480)), frame.length);
        EXPECT_TRUE(frame.succeeded);
    }
    // One frame-size command per frame, and one more for the type change:
    // always the camera's size.
    const auto sizes = FrameSizeCommands(log);
    // With 60 frames this is 61 commands. The log was cleared after connecting, so the
    // announcement made then is not among them.
    EXPECT_EQ(static_cast<size_t>(kFrames + 1), sizes.size());
    for (const auto& size : sizes) EXPECT_EQ(std::make_pair(640, 480), size);

    std::vector<uint8_t> last(static_cast<size_t>(FrameLength(160, 120)));
    // The buffer is exactly 160 * 3 * 120 = 57600 bytes long, so it is filled with kNewValue
    // alone.
    FillTypeChangeFrame(kFrames - 1, last.data(), static_cast<long>(last.size()));
    // Both directions scale by 4, so the picture fills the camera without bars, and any
    // kBeyondNewFrame bytes read by mistake would show up in it.
    EXPECT_EQ(FittedFrame(last, 160, 120, 640, 480, true), camera.LastFrame());
}
