// The block that the renderer's frame fitting relies on: its size, where it
// lies, and that nothing around it changes.
#include <gtest/gtest.h>

#include "ippi_resize.h"
#include "resize_images.h"

namespace zelo::imaging::test {
namespace {

// Destination stride of a camera frame: rows of 24-bit pixels padded to 4 bytes.
int CameraStride(int width) { return ((width * 24 + 31) / 32) * 4; }

struct FrameCase {
    const char* name;
    int srcWidth, srcHeight;
    int cameraWidth, cameraHeight;
    double xFactor, yFactor;
    int interpolation;
    int barColumns, barRows; // where the renderer puts the block
    int blockWidth, blockHeight;
};

// The factors are quotients, so a product such as 960 * (640.0 / 960) may land a hair beside the
// whole number. The block must still have the full 640 columns, not 639.
const FrameCase kFrameCases[] = {
    {"pal_into_vga_kept", 720, 576, 640, 480, 480.0 / 576, 480.0 / 576, IPPI_INTER_SUPER, 20, 0, 600, 480},
    {"qhd_into_vga_kept", 960, 540, 640, 480, 640.0 / 960, 640.0 / 960, IPPI_INTER_SUPER, 0, 60, 640, 360},
    {"qcif_into_qvga_kept", 176, 144, 320, 240, 240.0 / 144, 240.0 / 144, IPPI_INTER_LINEAR, 13, 0, 293, 240},
    {"wide_into_vga_kept", 960, 360, 640, 480, 640.0 / 960, 640.0 / 960, IPPI_INTER_SUPER, 0, 120, 640, 240},
    {"wide_into_vga_stretched", 960, 360, 640, 480, 640.0 / 960, 480.0 / 360, IPPI_INTER_LINEAR, 0, 0, 640, 480},
    {"five_rows_short_kept", 640, 475, 640, 480, 1.0, 1.0, IPPI_INTER_LINEAR, 0, 2, 640, 475},
    {"four_rows_short_stretched", 640, 476, 640, 480, 1.0, 480.0 / 476, IPPI_INTER_LINEAR, 0, 0, 640, 480},
    {"seven_columns_short_kept", 633, 480, 640, 480, 1.0, 1.0, IPPI_INTER_LINEAR, 3, 0, 633, 480},
    {"six_columns_short_stretched", 634, 480, 640, 480, 640.0 / 634, 1.0, IPPI_INTER_LINEAR, 0, 0, 640, 480},
    {"svga_into_vga", 800, 600, 640, 480, 640.0 / 800, 480.0 / 600, IPPI_INTER_SUPER, 0, 0, 640, 480},
    {"qvga_into_vga", 320, 240, 640, 480, 640.0 / 320, 480.0 / 240, IPPI_INTER_LINEAR, 0, 0, 640, 480},
    {"wider_stretched_not_averaged", 1000, 480, 640, 480, 640.0 / 1000, 1.0, IPPI_INTER_LINEAR, 0, 0, 640, 480},
};

class FrameFit : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameFit, WritesExactlyTheBlockWithTheConstantColour) {
    const FrameCase& c = GetParam();
    // SourceImage takes the padding, not the stride: for 633 columns the stride is 1900 and the
    // pixels fill 1899 bytes, which leaves 1.
    SourceImage source(c.srcWidth, c.srcHeight, CameraStride(c.srcWidth) - 3 * c.srcWidth);
    // None of the three bytes may equal the canvas canary 0xA5, or UnchangedInside would count
    // written bytes as untouched. They also differ from each other, so swapped channels show up.
    const uint8_t colour[3] = {0x37, 0x80, 0x12};
    source.Fill([&](int, int, int ch) { return colour[ch]; });
    Canvas camera(c.cameraWidth, c.cameraHeight, CameraStride(c.cameraWidth) - 3 * c.cameraWidth);
    // Only the pointer moves to the block's corner. The call below still gets the full camera size
    // as its region, so in the kept cases it is the factors that end the block before the far bar.
    Ipp8u* target = camera.Origin() + c.barRows * camera.Step() + 3 * c.barColumns;

    ASSERT_EQ(ippStsNoErr, ippiResize_8u_C3R(source.Bits(), source.Size(), source.Step(), source.Whole(), target,
                                             camera.Step(), camera.Size(), c.xFactor, c.yFactor, c.interpolation));

    EXPECT_EQ(0, camera.ChangedOutside(c.barColumns, c.barRows, c.blockWidth, c.blockHeight));
    EXPECT_EQ(0, camera.UnchangedInside(c.barColumns, c.barRows, c.blockWidth, c.blockHeight));
    // Mismatches are counted and checked once, since a 640 x 480 block has 921600 bytes and a
    // failure for each would bury the report.
    int wrong = 0;
    for (int y = 0; y < c.blockHeight; ++y)
        for (int x = 0; x < c.blockWidth; ++x)
            for (int ch = 0; ch < 3; ++ch) wrong += camera.At(c.barColumns + x, c.barRows + y, ch) != colour[ch];
    EXPECT_EQ(0, wrong);
}

INSTANTIATE_TEST_SUITE_P(RendererCases, FrameFit, testing::ValuesIn(kFrameCases),
                         [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// A failing case needs blockWidth 0 even when only its height is too small, because the test looks
// at the width alone to tell failure from success.
struct HalfPixelCase {
    int srcWidth, srcHeight;
    double xFactor, yFactor;
    int blockWidth, blockHeight; // 0: the call fails
};

// Each side is judged alone: below half a pixel the whole call fails, from half up to one it
// becomes 1, and above that the fraction is dropped. So 4 * 0.125 = 0.5 gives 1, while 4 * 0.12 =
// 0.48 gives no block at all.
const HalfPixelCase kHalfPixelCases[] = {
    {4, 4, 0.125, 1.0, 1, 4},                               // exactly half a pixel wide
    {4, 4, 1.0, 0.125, 4, 1},                               // exactly half a pixel high
    {10, 10, 0.09, 0.09, 1, 1},                             // 0.9 of a pixel
    {4, 4, 0.12, 1.0, 0, 0},                                // 0.48 of a pixel
    {4, 4, 1.0, 0.12, 0, 0},    {3, 5, 1.0 / 3, 0.5, 1, 2}, // 2.5 rows truncate to 2
    {7, 3, 0.999, 0.999, 6, 2},                             // 6.993 and 2.997 truncate
};

class HalfPixelRule : public testing::TestWithParam<std::tuple<HalfPixelCase, int>> {};

TEST_P(HalfPixelRule, BlockIsOneBelowOneButAtLeastHalfAndNothingBelowHalf) {
    const HalfPixelCase& c = std::get<0>(GetParam());
    const int interpolation = std::get<1>(GetParam());
    SourceImage source(c.srcWidth, c.srcHeight, 5);
    // Values stay between 10 and 102, even for the 10 x 10 source, so no average of them can equal
    // the canary 0xA5 (165) and pass for an unwritten byte.
    source.Fill([](int x, int y, int ch) { return uint8_t(10 + 7 * x + 3 * y + ch); });
    Canvas canvas(16, 16, 8);
    const IppStatus status =
        ippiResize_8u_C3R(source.Bits(), source.Size(), source.Step(), source.Whole(), canvas.Origin(), canvas.Step(),
                          canvas.Size(), c.xFactor, c.yFactor, interpolation);
    if (c.blockWidth == 0) {
        EXPECT_EQ(ippStsResizeNoOperationErr, status);
        EXPECT_TRUE(canvas.Untouched());
        return;
    }
    ASSERT_EQ(ippStsNoErr, status);
    EXPECT_EQ(0, canvas.ChangedOutside(0, 0, c.blockWidth, c.blockHeight));
    EXPECT_EQ(0, canvas.UnchangedInside(0, 0, c.blockWidth, c.blockHeight));
}

// Combine pairs the 7 cases with both modes, 14 tests in all, so the size rule can't depend on the
// interpolation.
INSTANTIATE_TEST_SUITE_P(BothModes, HalfPixelRule,
                         testing::Combine(testing::ValuesIn(kHalfPixelCases),
                                          testing::Values(int(IPPI_INTER_LINEAR), int(IPPI_INTER_SUPER))));

TEST(ResizeBlock, IsLimitedByTheDestinationRegion) {
    SourceImage source(20, 20, 0);
    source.Fill([](int, int, int) { return uint8_t(1); });
    // Factor 2 alone would give 40 x 40. The canvas is larger than the 25 x 12 region, so a block
    // that ignored the limit would change bytes that ChangedOutside counts.
    Canvas canvas(30, 30, 0);
    ASSERT_EQ(ippStsNoErr, ippiResize_8u_C3R(source.Bits(), source.Size(), source.Step(), source.Whole(),
                                             canvas.Origin(), canvas.Step(), {25, 12}, 2.0, 2.0, IPPI_INTER_LINEAR));
    EXPECT_EQ(0, canvas.ChangedOutside(0, 0, 25, 12));
    EXPECT_EQ(0, canvas.UnchangedInside(0, 0, 25, 12));
}

} // namespace
} // namespace zelo::imaging::test
