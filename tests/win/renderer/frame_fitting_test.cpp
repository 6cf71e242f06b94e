// Frames fitted to the camera size, checked on the pixels the simulated
// camera received: where the picture sits, the black bars around it, bars
// that keep an earlier picture until a clear, the interpolation mode, and the
// direct case that sends the caller's own memory. Source frames sit right
// before a no-access page, so a read past a frame faults.
#include "renderer_test_support.h"

#include "ippi_resize.h"

namespace {

using camsim::CameraWith;

// Each factor is the expected destination size over the source size, and the last four fields give
// the only part of the camera frame that may be non-black. ExpectedFrame uses column and row as
// the resize offset, while ExpectBlock checks the whole block without calling the resize.
struct FitCase {
    int32_t srcWidth, srcHeight, camWidth, camHeight;
    bool keepAspect;
    double xFactor, yFactor;
    int interpolation;
    // The picture's block in the camera frame, in pixels and rows.
    int32_t column, columns, row, rows;
};

const FitCase kCases[] = {
    {720, 576, 640, 480, true, 480.0 / 576, 480.0 / 576, IPPI_INTER_SUPER, 20, 600, 0, 480},
    {960, 540, 640, 480, true, 2.0 / 3, 2.0 / 3, IPPI_INTER_SUPER, 0, 640, 60, 360},
    {176, 144, 320, 240, true, 240.0 / 144, 240.0 / 144, IPPI_INTER_LINEAR, 13, 293, 0, 240},
    {960, 360, 640, 480, true, 2.0 / 3, 2.0 / 3, IPPI_INTER_SUPER, 0, 640, 120, 240},
    {960, 360, 640, 480, false, 2.0 / 3, 4.0 / 3, IPPI_INTER_LINEAR, 0, 640, 0, 480},
    {640, 475, 640, 480, true, 1.0, 1.0, IPPI_INTER_LINEAR, 0, 640, 2, 475},
    {640, 476, 640, 480, true, 1.0, 480.0 / 476, IPPI_INTER_LINEAR, 0, 640, 0, 480},
    {633, 480, 640, 480, true, 1.0, 1.0, IPPI_INTER_LINEAR, 3, 633, 0, 480},
    {634, 480, 640, 480, true, 640.0 / 634, 1.0, IPPI_INTER_LINEAR, 0, 640, 0, 480},
    {800, 600, 640, 480, true, 0.8, 0.8, IPPI_INTER_SUPER, 0, 640, 0, 480},
    {320, 240, 640, 480, true, 2.0, 2.0, IPPI_INTER_LINEAR, 0, 640, 0, 480},
    {1000, 480, 640, 480, false, 0.64, 1.0, IPPI_INTER_LINEAR, 0, 640, 0, 480},
    {720, 576, 640, 480, false, 640.0 / 720, 480.0 / 576, IPPI_INTER_SUPER, 0, 640, 0, 480},
    // Sizes whose bars depend on each step being rounded to double.
    {1280, 720, 352, 288, true, 352.0 / 1280, 352.0 / 1280, IPPI_INTER_SUPER, 0, 352, 44, 198},
    {800, 600, 1280, 720, true, 720.0 / 600, 720.0 / 600, IPPI_INTER_LINEAR, 160, 960, 0, 720},
    {100, 100, 640, 480, true, 4.8, 4.8, IPPI_INTER_LINEAR, 80, 480, 0, 480},
    {1280, 1000, 320, 240, true, 0.24, 0.24, IPPI_INTER_SUPER, 6, 307, 0, 240},
};

// What the camera must receive: the resize's block at the picture's offset
// in a black frame.
std::vector<uint8_t> ExpectedFrame(const FitCase& c, const SourceFrame& source, int interpolation) {
    // Rows are padded to 4 bytes, so the offset and the resize must both step by this stride and
    // not by 3 * camWidth.
    const int32_t dstStride = Stride(c.camWidth);
    std::vector<uint8_t> buffer(static_cast<size_t>(c.camWidth + 3) * c.camHeight * 3, 0);
    // For the 960 x 540 case this is 60 * 1920 = 115200 bytes, and for 720 x 576 kept in aspect it
    // is 3 * 20 = 60 bytes.
    const size_t offset = static_cast<size_t>(c.row) * dstStride + 3 * c.column;
    // The destination size passed is the whole camera size, even where the picture is smaller. The
    // factors are what limit the written block, so a wrong factor shows up as a wrong block.
    ippiResize_8u_C3R(source.data(), IppiSize{c.srcWidth, c.srcHeight}, Stride(c.srcWidth),
                      IppiRect{0, 0, c.srcWidth, c.srcHeight}, buffer.data() + offset, dstStride,
                      IppiSize{c.camWidth, c.camHeight}, c.xFactor, c.yFactor, interpolation);
    // The buffer was allocated with slack, 643 * 480 * 3 = 925920 bytes for a 640 x 480 frame of
    // 921600. The slack has to go before the comparison, because vectors of different length are
    // never equal.
    buffer.resize(FrameLength(c.camWidth, c.camHeight));
    return buffer;
}

// Every pixel inside the block must be non-black and every pixel outside must be black. This works
// only with sources whose scaled picture holds no pure black pixel.
void ExpectBlock(const std::vector<uint8_t>& frame, int32_t width, int32_t height, int32_t column, int32_t columns,
                 int32_t row, int32_t rows) {
    // A fatal assertion leaves only this helper, not the calling test. It has to come first, since
    // PixelAt would otherwise index past a short frame.
    ASSERT_EQ(static_cast<size_t>(FrameLength(width, height)), frame.size());
    int wrong = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = PixelAt(frame, width, x, y);
            const bool inside = x >= column && x < column + columns && y >= row && y < row + rows;
            const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
            // The two flags are equal exactly when the pixel is wrong: inside and black, or
            // outside and not black. The increment sits after the && so that it counts wrong
            // pixels alone, and only the first five are reported one by one.
            if (inside == black && wrong++ < 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " is black" : " is not black");
            }
        }
    }
    EXPECT_EQ(0, wrong);
}

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.srcWidth << "x" << c.srcHeight << " into " << c.camWidth << "x" << c.camHeight;
}

class FittingAtTheCamera : public ::testing::TestWithParam<FitCase> {};

// The block check runs before the byte comparison because it doesn't depend on the resize
// function: it tells a misplaced picture from one with the wrong factors or mode.
TEST_P(FittingAtTheCamera, PictureBarsAndModeAsTheCameraReceivesThem) {
    const FitCase& c = GetParam();
    CameraWith cam(c.camWidth, c.camHeight);
    TestRenderer r = NewRenderer();
    ASSERT_EQ(S_OK, r.config->SetResizeParam(0, c.keepAspect));
    SourceFrame source(c.srcWidth, c.srcHeight, 7);
    // Drops what was logged during setup, so that the count of three below covers this one frame.
    cam.camera().ClearLog();
    EXPECT_EQ(S_OK, r.config->SendFrameToDriverEx(source.data(), c.srcWidth, c.srcHeight));

    Requests log(cam.camera());
    // Fatal, because the helper below looks at entries 1 and 2: the size command and the frame
    // that follow the state query at entry 0.
    ASSERT_EQ(3u, log.size());
    ExpectSizedFrame(log, 1, c.camWidth, c.camHeight);
    const std::vector<uint8_t> frame = cam.camera().LastFrame();
    ExpectBlock(frame, c.camWidth, c.camHeight, c.column, c.columns, c.row, c.rows);
    EXPECT_TRUE(frame == ExpectedFrame(c, source, c.interpolation)) << "factors, offset or mode differ";
    // Unless the picture is only placed, the two modes give different
    // pictures, so the comparison above tells which one was used.
    if (c.xFactor != 1.0 || c.yFactor != 1.0) {
        const int other = c.interpolation == IPPI_INTER_SUPER ? IPPI_INTER_LINEAR : IPPI_INTER_SUPER;
        EXPECT_FALSE(ExpectedFrame(c, source, c.interpolation) == ExpectedFrame(c, source, other));
    }
}

INSTANTIATE_TEST_SUITE_P(FittingCases, FittingAtTheCamera, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FitCase>& info) {
                             const FitCase& c = info.param;
                             // Two size pairs occur twice in the table, 720 x 576 and 960 x 360
                             // into 640 x 480. The suffix keeps their names apart, as duplicate
                             // test names are not accepted.
                             return std::to_string(c.srcWidth) + "x" + std::to_string(c.srcHeight) + "into" +
                                    std::to_string(c.camWidth) + "x" + std::to_string(c.camHeight) +
                                    (c.keepAspect ? "Keep" : "Stretch");
                         });

// Width 5 makes 15 pixel bytes and one padding byte in a 16-byte row, so the padding takes part in
// the comparison. A frame that already fits takes this path whether or not the aspect is kept.
TEST(FittingDirect, FrameOfTheCameraSizeGoesOutFromTheCallersMemory) {
    for (bool keep : {true, false}) {
        CameraWith cam(5, 3);
        TestRenderer r = NewRenderer();
        ASSERT_EQ(S_OK, r.config->SetResizeParam(0, keep));
        SourceFrame source(5, 3, 11);
        cam.camera().ClearLog();
        EXPECT_EQ(S_OK, r.config->SendFrameToDriverEx(source.data(), 5, 3));
        Requests log(cam.camera());
        ASSERT_EQ(3u, log.size());
        ExpectSizedFrame(log, 1, 5, 3);
        // Row padding included: the bytes are the caller's own.
        EXPECT_EQ(source.bytes(), cam.camera().LastFrame());
    }
}

TEST(FittingDirect, DirectFrameLeavesTheFrameBufferUntouched) {
    CameraWith cam(8, 8);
    TestRenderer r = NewRenderer();
    SourceFrame filling(4, 4, 1);
    ASSERT_EQ(S_OK, r.config->SendFrameToDriverEx(filling.data(), 4, 4));
    const std::vector<uint8_t> filled = cam.camera().LastFrame();
    SourceFrame direct(8, 8, 2);
    ASSERT_EQ(S_OK, r.config->SendFrameToDriverEx(direct.data(), 8, 8));
    // 8 x 4 into 8 x 8: picture rows 2 to 5; the bars show the first
    // frame's rows, not the direct frame's.
    SourceFrame wide(8, 4, 3);
    ASSERT_EQ(S_OK, r.config->SendFrameToDriverEx(wide.data(), 8, 4));
    const std::vector<uint8_t> frame = cam.camera().LastFrame();
    const int32_t stride = Stride(8);
    for (int32_t row : {0, 1, 6, 7}) {
        EXPECT_TRUE(
            std::equal(frame.begin() + row * stride, frame.begin() + (row + 1) * stride, filled.begin() + row * stride))
            << "row " << row;
    }
}

// The first frame is scaled by 2 and leaves no bars, so the buffer holds picture everywhere. The
// second writes columns 20 to 619 only, and what it doesn't write must still show the first.
TEST(FittingBars, StaleBarsStayUntilSetResizeParamClearsThem) {
    CameraWith cam(640, 480);
    TestRenderer r = NewRenderer();
    SourceFrame filling(320, 240, 1);
    ASSERT_EQ(S_OK, r.config->SendFrameToDriverEx(filling.data(), 320, 240));
    const std::vector<uint8_t> filled = cam.camera().LastFrame();
    ExpectBlock(filled, 640, 480, 0, 640, 0, 480);

    SourceFrame narrower(720, 576, 2);
    ASSERT_EQ(S_OK, r.config->SendFrameToDriverEx(narrower.data(), 720, 576));
    std::vector<uint8_t> frame = cam.camera().LastFrame();
    // Columns 19 and 620 are the bar pixels next to the picture, 0 and 639 the outermost ones. The
    // step of 37 samples 13 rows, from 0 to 444.
    for (int32_t y = 0; y < 480; y += 37) {
        for (int32_t x : {0, 19, 620, 639}) {
            EXPECT_EQ(0, memcmp(PixelAt(frame, 640, x, y), PixelAt(filled, 640, x, y), 3)) << x << "," << y;
        }
    }

    // Unchanged values still clear the buffer.
    ASSERT_EQ(S_OK, r.config->SetResizeParam(0, 1));
    // The same frame again, so the clear is the only thing that can have turned the bars black.
    ASSERT_EQ(S_OK, r.config->SendFrameToDriverEx(narrower.data(), 720, 576));
    ExpectBlock(cam.camera().LastFrame(), 640, 480, 20, 600, 0, 480);
}

TEST(FittingBars, CameraSizeChangeBetweenFramesGivesANewBlackBuffer) {
    CameraWith cam(640, 480);
    TestRenderer r = NewRenderer();
    SourceFrame filling(320, 240, 1);
    ASSERT_EQ(S_OK, r.config->SendFrameToDriverEx(filling.data(), 320, 240));
    // The renderer isn't told of the change. It learns the new size from the state query that
    // precedes the next frame.
    cam.camera().SetCurrentSize(800, 600);
    cam.camera().ClearLog();
    // 720 x 576 into 800 x 600: both factors 600 / 576, 25 black columns each side.
    SourceFrame narrower(720, 576, 2);
    ASSERT_EQ(S_OK, r.config->SendFrameToDriverEx(narrower.data(), 720, 576));
    Requests log(cam.camera());
    ASSERT_EQ(3u, log.size());
    ExpectSizedFrame(log, 1, 800, 600);
    ExpectBlock(cam.camera().LastFrame(), 800, 600, 25, 750, 0, 600);
}

TEST(FittingEmpty, ZeroByZeroCameraGetsAnEmptyFrame) {
    CameraWith cam(0, 0);
    TestRenderer r = NewRenderer();
    SourceFrame source(320, 240);
    cam.camera().ClearLog();
    HRESULT hr = r.config->SendFrameToDriverEx(source.data(), 320, 240);
    Requests log(cam.camera());
    ASSERT_EQ(3u, log.size());
    ExpectSizedFrame(log, 1, 0, 0);
    EXPECT_EQ(0u, log[2].inputLength);
    // Either answer of the driver to an empty frame is accepted. The test fixes only that the
    // result follows that answer.
    EXPECT_EQ(log[2].succeeded ? S_OK : E_FAIL, hr);
}

// The source pointer must not be null here, since null is refused whatever the size. The size
// {640, -480} differs from the camera's only in sign and must not count as a direct frame.
TEST(FittingEmpty, FramesWithoutPositiveSizeSendTheBufferUnchangedAndReadNothing) {
    CameraWith cam(640, 480);
    TestRenderer r = NewRenderer();
    SourceFrame filling(320, 240, 1);
    ASSERT_EQ(S_OK, r.config->SendFrameToDriverEx(filling.data(), 320, 240));
    const std::vector<uint8_t> filled = cam.camera().LastFrame();
    // No readable byte at all: any read of the source faults.
    GuardedBuffer nothing(0);
    const LONG sizes[][2] = {{0, 480}, {640, 0}, {640, -480}, {-640, 480}, {0, 0}, {-1, -1}};
    for (const auto& size : sizes) {
        cam.camera().ClearLog();
        EXPECT_EQ(S_OK, r.config->SendFrameToDriverEx(nothing.data(), size[0], size[1]));
        Requests log(cam.camera());
        ASSERT_EQ(3u, log.size());
        ExpectSizedFrame(log, 1, 640, 480);
        EXPECT_EQ(filled, cam.camera().LastFrame()) << size[0] << " x " << size[1];
    }
}

// Nothing has filled the buffer yet, so sending it unchanged means sending zeros. If the sign were
// dropped, 64 x 48 would match the camera and the source would arrive instead.
TEST(FittingEmpty, TopDownFrameOnAFreshBufferSendsBlack) {
    CameraWith cam(64, 48);
    TestRenderer r = NewRenderer();
    SourceFrame source(64, 48);
    EXPECT_EQ(S_OK, r.config->SendFrameToDriverEx(source.data(), 64, -48));
    EXPECT_EQ(std::vector<uint8_t>(FrameLength(64, 48), 0), cam.camera().LastFrame());
}

TEST(FittingRefusals, NullBitsAreRefusedAndNothingIsSent) {
    CameraWith cam(640, 480);
    TestRenderer r = NewRenderer();
    cam.camera().ClearLog();
    EXPECT_EQ(E_POINTER, r.config->SendFrameToDriverEx(nullptr, 640, 480));
    EXPECT_EQ(E_POINTER, r.config->SendFrameToDriverEx(nullptr, 0, 0));
    EXPECT_TRUE(cam.camera().Log().empty());
}

// A row of 0x7FFFFFFF pixels alone takes 6442450941 bytes, and 100000 x 100000 takes 30000000000.
// The empty log shows that the refusal comes even before the state query.
TEST(FittingRefusals, SourceSizesBeyondThirtyTwoBitsAreRefusedBeforeAnyRequest) {
    CameraWith cam(640, 480);
    TestRenderer r = NewRenderer();
    GuardedBuffer nothing(0);
    cam.camera().ClearLog();
    EXPECT_EQ(E_INVALIDARG, r.config->SendFrameToDriverEx(nothing.data(), 0x7FFFFFFF, 1));
    EXPECT_EQ(E_INVALIDARG, r.config->SendFrameToDriverEx(nothing.data(), 100000, 100000));
    EXPECT_TRUE(cam.camera().Log().empty());
}

TEST(FittingRefusals, NegativeOrOversizedCameraSizeSendsNothingAndKeepsTheBuffer) {
    CameraWith cam(64, 48);
    TestRenderer r = NewRenderer();
    SourceFrame source(32, 24, 1);
    ASSERT_EQ(S_OK, r.config->SendFrameToDriverEx(source.data(), 32, 24));
    const std::vector<uint8_t> before = cam.camera().LastFrame();
    // 40000 x 20000 needs 120000 * 20000 = 2400000000 bytes, more than a signed 32-bit length can
    // hold.
    const int32_t sizes[][2] = {{-64, 48}, {64, -48}, {40000, 20000}};
    for (const auto& size : sizes) {
        cam.camera().SetCurrentSize(size[0], size[1]);
        cam.camera().ClearLog();
        EXPECT_EQ(E_UNEXPECTED, r.config->SendFrameToDriverEx(source.data(), 32, 24));
        // The query has to go out, as it is what reveals the bad size. The size command and the
        // frame must not follow it.
        ExpectOnlyStateQuery(cam.camera());
    }
    // Back to a sound size: frames flow again into the buffer that was kept.
    ExpectFrameBufferKept(r, cam.camera(), before);
}

void ExpectResizeParam(IZeloRenderConfig* config, LONG interlaced, LONG keepAspect) {
    // Starting at -1, which is never a stored value, makes a getter that returns S_OK without
    // writing fail the checks.
    LONG gotInterlaced = -1, gotKeep = -1;
    EXPECT_EQ(S_OK, config->GetResizeParam(&gotInterlaced, &gotKeep));
    EXPECT_EQ(interlaced, gotInterlaced);
    EXPECT_EQ(keepAspect, gotKeep);
}

TEST(ResizeParam, FreshRendererDeinterlacesNothingAndKeepsAspect) {
    camsim::Cameras none;
    TestRenderer r = NewRenderer();
    ExpectResizeParam(r.config.Get(), 0, 1);
}

TEST(ResizeParam, NonZeroIsStoredAsOneAndNullPointersAreRefused) {
    camsim::Cameras none;
    TestRenderer r = NewRenderer();
    // Before any buffer exists: stored, nothing to clear.
    EXPECT_EQ(S_OK, r.config->SetResizeParam(5, -1));
    ExpectResizeParam(r.config.Get(), 1, 1);
    EXPECT_EQ(S_OK, r.config->SetResizeParam(0, 0));
    LONG untouched = 7;
    EXPECT_EQ(E_POINTER, r.config->GetResizeParam(&untouched, nullptr));
    EXPECT_EQ(E_POINTER, r.config->GetResizeParam(nullptr, &untouched));
    EXPECT_EQ(7, untouched);
    ExpectResizeParam(r.config.Get(), 0, 0);
}

TEST(FittingWithoutDevice, EveryFrameFails) {
    camsim::Cameras none;
    TestRenderer r = NewRenderer();
    SourceFrame source(16, 16);
    EXPECT_EQ(E_FAIL, r.config->SendFrameToDriverEx(source.data(), 16, 16));
    // With a camera a 0 x 0 frame succeeds by sending the buffer, so this failure comes from the
    // missing device and not from the size.
    EXPECT_EQ(E_FAIL, r.config->SendFrameToDriverEx(source.data(), 0, 0));
}

} // namespace
