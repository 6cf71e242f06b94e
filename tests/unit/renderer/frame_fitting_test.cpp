// The frame-fitting arithmetic: scale factors, bar offsets and interpolation
// mode for the worked cases of fitting a frame to the camera size.
#include "frame_fitting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "camera_protocol.h"
#include "ippi_resize.h"

namespace {

struct FitCase {
    int32_t srcWidth, srcHeight, camWidth, camHeight;
    bool keepAspect;
    double xFactor, yFactor;
    int32_t offset;
    int interpolation;
    // The block the resize writes: min(cam, trunc(src * factor + 1e-7)).
    int32_t pictureWidth, pictureHeight;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.srcWidth << "x" << c.srcHeight << " into " << c.camWidth << "x" << c.camHeight
        << (c.keepAspect ? " keeping aspect" : " stretched");
}

int32_t Stride(int32_t width) {
    int32_t stride = 0;
    EXPECT_TRUE(CameraRowLengthChecked(width, &stride));
    return stride;
}

int32_t Block(int32_t src, double factor, int32_t cam) {
    return std::min(cam, static_cast<int32_t>(src * factor + 0.0000001));
}

const FitCase kCases[] = {
    // Wider than the camera: bars left and right, 20 px each.
    {720, 576, 640, 480, true, 480.0 / 576, 480.0 / 576, 20 * 3, IPPI_INTER_SUPER, 600, 480},
    // Wider still: bars above and below, 60 rows each.
    {960, 540, 640, 480, true, 2.0 / 3, 2.0 / 3, 60 * 1920, IPPI_INTER_SUPER, 640, 360},
    // Enlarged: 13 columns before the picture, 14 after it.
    {176, 144, 320, 240, true, 240.0 / 144, 240.0 / 144, 13 * 3, IPPI_INTER_LINEAR, 293, 240},
    {960, 360, 640, 480, true, 2.0 / 3, 2.0 / 3, 120 * 1920, IPPI_INTER_SUPER, 640, 240},
    {960, 360, 640, 480, false, 2.0 / 3, 4.0 / 3, 0, IPPI_INTER_LINEAR, 640, 480},
    // Just beyond the tolerance: bars of 2 and 3 rows.
    {640, 475, 640, 480, true, 1.0, 1.0, 2 * 1920, IPPI_INTER_LINEAR, 640, 475},
    // Just within it: stretched to the whole frame.
    {640, 476, 640, 480, true, 1.0, 480.0 / 476, 0, IPPI_INTER_LINEAR, 640, 480},
    {633, 480, 640, 480, true, 1.0, 1.0, 3 * 3, IPPI_INTER_LINEAR, 633, 480},
    {634, 480, 640, 480, true, 640.0 / 634, 1.0, 0, IPPI_INTER_LINEAR, 640, 480},
    {800, 600, 640, 480, true, 0.8, 0.8, 0, IPPI_INTER_SUPER, 640, 480},
    {320, 240, 640, 480, true, 2.0, 2.0, 0, IPPI_INTER_LINEAR, 640, 480},
    // Reduced in one direction only: bilinear, since Y is not below 1.
    {1000, 480, 640, 480, false, 0.64, 1.0, 0, IPPI_INTER_LINEAR, 640, 480},
    // Keep-aspect off never makes bars, however far the factors differ.
    {720, 576, 640, 480, false, 640.0 / 720, 480.0 / 576, 0, IPPI_INTER_SUPER, 640, 480},
    // Where extended precision would move the bar or drop it: 720 * (352 / 1280)
    // rounds above 198, leaving 89 rows rather than 90 and a first bar of 44;
    // 800 * 1.2 and 100 * 4.8 round to 960 and 480 exactly; 0.25 - 0.24
    // rounds above the tolerance, so 1280 x 1000 gets bars.
    {1280, 720, 352, 288, true, 352.0 / 1280, 352.0 / 1280, 44 * 1056, IPPI_INTER_SUPER, 352, 198},
    {800, 600, 1280, 720, true, 720.0 / 600, 720.0 / 600, 160 * 3, IPPI_INTER_LINEAR, 960, 720},
    {100, 100, 640, 480, true, 4.8, 4.8, 80 * 3, IPPI_INTER_LINEAR, 480, 480},
    {1280, 1000, 320, 240, true, 0.24, 0.24, 6 * 3, IPPI_INTER_SUPER, 307, 240},
};

class FrameFitTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(FrameFitTable, FactorsOffsetAndMode) {
    const FitCase& c = GetParam();
    FrameFit fit{};
    ASSERT_TRUE(FitFrame(c.srcWidth, c.srcHeight, c.camWidth, c.camHeight, Stride(c.camWidth), c.keepAspect, &fit));
    EXPECT_DOUBLE_EQ(c.xFactor, fit.xFactor);
    EXPECT_DOUBLE_EQ(c.yFactor, fit.yFactor);
    EXPECT_EQ(c.offset, fit.offset);
    EXPECT_EQ(c.interpolation, fit.interpolation);
    EXPECT_EQ(c.pictureWidth, Block(c.srcWidth, fit.xFactor, c.camWidth));
    EXPECT_EQ(c.pictureHeight, Block(c.srcHeight, fit.yFactor, c.camHeight));
}

INSTANTIATE_TEST_SUITE_P(WorkedCases, FrameFitTable, ::testing::ValuesIn(kCases));

TEST(FrameFit, CentredPictureLeavesTheOddColumnToTheSecondBar) {
    FrameFit fit{};
    ASSERT_TRUE(FitFrame(176, 144, 320, 240, Stride(320), true, &fit));
    int32_t firstBar = fit.offset / 3;
    int32_t picture = Block(176, fit.xFactor, 320);
    EXPECT_EQ(13, firstBar);
    EXPECT_EQ(14, 320 - firstBar - picture);
}

TEST(FrameFit, PictureStaysInsideTheCameraFrame) {
    // Every fitted block, placed at its offset, ends within the camera frame.
    const int32_t sizes[][2] = {{1, 1}, {3, 7000}, {7000, 3}, {641, 479}, {639, 481}, {2, 2}};
    const int32_t cameras[][2] = {{640, 480}, {1, 1}, {5, 3}, {720, 576}};
    for (const auto& cam : cameras) {
        int32_t stride = Stride(cam[0]);
        for (const auto& src : sizes) {
            for (bool keep : {true, false}) {
                FrameFit fit{};
                ASSERT_TRUE(FitFrame(src[0], src[1], cam[0], cam[1], stride, keep, &fit));
                int32_t column = (fit.offset % stride) / 3;
                int32_t row = fit.offset / stride;
                EXPECT_LE(column + Block(src[0], fit.xFactor, cam[0]), cam[0]);
                EXPECT_LE(row + Block(src[1], fit.yFactor, cam[1]), cam[1]);
            }
        }
    }
}

TEST(FrameFit, NothingToScaleForSizesThatAreNotPositive) {
    const int32_t cases[][4] = {
        {0, 480, 640, 480}, {640, 0, 640, 480}, {640, -480, 640, 480}, {-640, 480, 640, 480},
        {640, 480, 0, 0},   {640, 480, 640, 0}, {640, 480, -1, 480},
    };
    for (const auto& c : cases) {
        FrameFit fit{7.0, 7.0, 7, 7};
        EXPECT_FALSE(FitFrame(c[0], c[1], c[2], c[3], Stride(640), true, &fit));
        EXPECT_EQ(7, fit.offset);
    }
}

TEST(FrameBufferLength, HoldsOneCameraFrameAtTheCameraStride) {
    int32_t length = 0;
    ASSERT_TRUE(FrameBufferLengthChecked(640, 480, &length));
    EXPECT_EQ(643 * 480 * 3, length);
    ASSERT_TRUE(FrameBufferLengthChecked(0, 0, &length));
    EXPECT_EQ(0, length);
    for (int32_t width : {1, 2, 5, 321, 719}) {
        int32_t frame = 0;
        ASSERT_TRUE(CameraFrameLengthChecked(width, 3, &frame));
        ASSERT_TRUE(FrameBufferLengthChecked(width, 3, &length));
        EXPECT_LE(frame, length);
    }
}

TEST(FrameBufferLength, RefusesNegativeAndOverflowingSizes) {
    int32_t length = 12345;
    EXPECT_FALSE(FrameBufferLengthChecked(-1, 480, &length));
    EXPECT_FALSE(FrameBufferLengthChecked(640, -1, &length));
    EXPECT_FALSE(FrameBufferLengthChecked(INT32_MAX, 1, &length));
    EXPECT_FALSE(FrameBufferLengthChecked(40000, 20000, &length));
    EXPECT_EQ(12345, length);
    // The largest square that still fits.
    EXPECT_TRUE(FrameBufferLengthChecked(26753, 26753, &length));
    EXPECT_FALSE(FrameBufferLengthChecked(26754, 26754, &length));
}

} // namespace
