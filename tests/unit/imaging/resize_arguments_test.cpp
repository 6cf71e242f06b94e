// Arguments the resize refuses, writing nothing, and the source region and
// row order it honours.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ippi_resize.h"
#include "resize_images.h"

namespace zelo::imaging::test {
namespace {

// The argument list of ippiResize_8u_C3R as one object, so that a case can spoil a single field
// while the others stay valid.
struct Call {
    const Ipp8u* src;
    IppiSize srcSize;
    int srcStep;
    IppiRect srcRoi;
    Ipp8u* dst;
    int dstStep;
    IppiSize dstRoiSize;
    double xFactor, yFactor;
    int interpolation;
};

// spoil is a plain function pointer, so the table's lambdas can't capture and take the sizes they
// need from the Call itself.
struct RefusedCase {
    const char* name;
    void (*spoil)(Call&);
    IppStatus expected;
};

// Ordered comparisons with NaN are false, so a check such as factor <= 0 alone would let it
// through.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// Each row spoils the valid call built in FailWithoutWriting: a 12 x 10 source with 40-byte rows,
// taken whole, and a 20 x 16 destination with 64-byte rows. As the region fills the source, x = 1
// already moves its right edge to 13. With x at the largest int, x + width overflows, and a sum
// that wrapped to a negative value would seem to fit. The short steps miss by one byte: 35 where
// 12 pixels need 36, and 59 where 20 need 60.
const RefusedCase kRefusedCases[] = {
    {"null_source", [](Call& c) { c.src = nullptr; }, ippStsNullPtrErr},
    {"null_destination", [](Call& c) { c.dst = nullptr; }, ippStsNullPtrErr},
    {"zero_source_width", [](Call& c) { c.srcSize.width = 0; }, ippStsSizeErr},
    {"negative_source_height", [](Call& c) { c.srcSize.height = -8; }, ippStsSizeErr},
    {"zero_region_width", [](Call& c) { c.srcRoi.width = 0; }, ippStsSizeErr},
    {"negative_region_height", [](Call& c) { c.srcRoi.height = -1; }, ippStsSizeErr},
    {"zero_destination_width", [](Call& c) { c.dstRoiSize.width = 0; }, ippStsSizeErr},
    {"negative_destination_height", [](Call& c) { c.dstRoiSize.height = -480; }, ippStsSizeErr},
    {"region_left_of_source", [](Call& c) { c.srcRoi.x = -1; }, ippStsSizeErr},
    {"region_above_source", [](Call& c) { c.srcRoi.y = -1; }, ippStsSizeErr},
    {"region_past_right_edge", [](Call& c) { c.srcRoi.x = 1; }, ippStsSizeErr},
    {"region_past_bottom_edge", [](Call& c) { c.srcRoi.y = 1; }, ippStsSizeErr},
    {"region_offset_overflows", [](Call& c) { c.srcRoi.x = std::numeric_limits<int>::max(); }, ippStsSizeErr},
    {"source_step_short", [](Call& c) { c.srcStep = 3 * c.srcSize.width - 1; }, ippStsStepErr},
    {"source_step_negative", [](Call& c) { c.srcStep = -c.srcStep; }, ippStsStepErr},
    {"destination_step_short", [](Call& c) { c.dstStep = 3 * c.dstRoiSize.width - 1; }, ippStsStepErr},
    {"zero_x_factor", [](Call& c) { c.xFactor = 0.0; }, ippStsResizeFactorErr},
    {"negative_y_factor", [](Call& c) { c.yFactor = -0.5; }, ippStsResizeFactorErr},
    {"nan_x_factor", [](Call& c) { c.xFactor = kNaN; }, ippStsResizeFactorErr},
    {"nan_y_factor", [](Call& c) { c.yFactor = kNaN; }, ippStsResizeFactorErr},
    {"infinite_x_factor", [](Call& c) { c.xFactor = kInfinity; }, ippStsResizeFactorErr},
    {"nearest_neighbour_mode", [](Call& c) { c.interpolation = 1; }, ippStsInterpolationErr},
    {"cubic_mode", [](Call& c) { c.interpolation = 4; }, ippStsInterpolationErr},
    {"no_mode", [](Call& c) { c.interpolation = 0; }, ippStsInterpolationErr},
};

class RefusedArguments : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedArguments, FailWithoutWriting) {
    SourceImage source(12, 10, 4);
    source.Fill([](int x, int y, int c) { return uint8_t(x + y + c); });
    Canvas canvas(20, 16, 4);
    // Left unspoilt, the arguments agree with each other: 12 x 10 by 1.5 gives an 18 x 15 block,
    // which fits the 20 x 16 canvas, so a refusal points to the spoilt field.
    Call call{source.Bits(), source.Size(), source.Step(), source.Whole(),   canvas.Origin(), canvas.Step(),
              canvas.Size(), 1.5,           1.5,           IPPI_INTER_LINEAR};
    // Has to come after the call is filled in, because the step cases compute from the sizes and
    // steps it already holds.
    GetParam().spoil(call);
    EXPECT_EQ(GetParam().expected,
              ippiResize_8u_C3R(call.src, call.srcSize, call.srcStep, call.srcRoi, call.dst, call.dstStep,
                                call.dstRoiSize, call.xFactor, call.yFactor, call.interpolation));
    EXPECT_TRUE(canvas.Untouched());
}

// The name becomes part of the test's name, so table names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedArguments, testing::ValuesIn(kRefusedCases),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(ResizeArguments, RowsPastTheAddressSpaceAreRefused) {
    // Only a 32-bit process has an address space that such rows leave.
    if (sizeof(void*) > 4) GTEST_SKIP() << "rows 2^32 bytes apart are addressable here";
    // The buffers really hold four rows, so both calls must be refused on their arguments, before
    // any pixel is touched.
    SourceImage source(4, 4, 0);
    Canvas canvas(4, 4, 0);
    // 2^20 rows of 2^12 bytes span 2^32 bytes, more than a 32-bit offset can express. The first
    // call gives the source that many rows, the second the destination.
    const int longStep = 1 << 12;
    const int manyRows = 1 << 20;
    EXPECT_EQ(ippStsSizeErr,
              ippiResize_8u_C3R(source.Bits(), {4, manyRows}, longStep, {0, 0, 4, manyRows}, canvas.Origin(),
                                canvas.Step(), canvas.Size(), 1.0, 1.0 / manyRows, IPPI_INTER_LINEAR));
    EXPECT_EQ(ippStsSizeErr,
              ippiResize_8u_C3R(source.Bits(), source.Size(), source.Step(), source.Whole(), canvas.Origin(), longStep,
                                {4, manyRows}, 1.0, double(manyRows), IPPI_INTER_LINEAR));
    EXPECT_TRUE(canvas.Untouched());
}

TEST(ResizeRows, KeepMemoryOrder) {
    SourceImage source(4, 6, 2);
    // The largest value is 20 * 5 + 2 = 102, so no byte wraps. A vertical flip would put 102 where
    // the first row expects 2.
    source.Fill([](int, int y, int c) { return uint8_t(20 * y + c); });
    Canvas canvas(4, 6, 0);
    ASSERT_EQ(ippStsNoErr,
              ippiResize_8u_C3R(source.Bits(), source.Size(), source.Step(), source.Whole(), canvas.Origin(),
                                canvas.Step(), canvas.Size(), 1.0, 1.0, IPPI_INTER_LINEAR));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(20 * y + 2, canvas.At(x, y, 2)) << "x " << x << " y " << y;
}

TEST(ResizeRegion, ReadsOnlyTheRegionOfTheSource) {
    // A 4 x 3 region at (5, 2) of a 12 x 8 image: inside it 100 + x + 10 * y,
    // everything around it 250, which would show in any pixel that reached out.
    SourceImage source(12, 8, 6);
    source.Fill([](int x, int y, int) {
        const bool inside = x >= 5 && x < 9 && y >= 2 && y < 5;
        return uint8_t(inside ? 100 + (x - 5) + 10 * (y - 2) : 250);
    });
    // At factor 1 both modes must hand back the region's pixels unchanged: destination (0, 0) is
    // source (5, 2) with value 100, and (3, 2) is 123.
    for (int interpolation : {int(IPPI_INTER_LINEAR), int(IPPI_INTER_SUPER)}) {
        Canvas canvas(4, 3, 0);
        ASSERT_EQ(ippStsNoErr,
                  ippiResize_8u_C3R(source.Bits(), source.Size(), source.Step(), {5, 2, 4, 3}, canvas.Origin(),
                                    canvas.Step(), canvas.Size(), 1.0, 1.0, interpolation));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(100 + x + 10 * y, canvas.At(x, y, 1)) << interpolation << ": " << x << ", " << y;
    }
}

TEST(ResizeRegion, SmallestSourceFillsTheBlock) {
    // The buffer is exactly three bytes long, so a sample from a right or lower neighbour would
    // lie beyond it. Both modes must repeat the one pixel instead.
    SourceImage source(1, 1, 0);
    source.Fill([](int, int, int c) { return uint8_t(40 + c); });
    for (int interpolation : {int(IPPI_INTER_LINEAR), int(IPPI_INTER_SUPER)}) {
        Canvas canvas(5, 4, 3);
        ASSERT_EQ(ippStsNoErr,
                  ippiResize_8u_C3R(source.Bits(), source.Size(), source.Step(), source.Whole(), canvas.Origin(),
                                    canvas.Step(), canvas.Size(), 5.0, 4.0, interpolation));
        EXPECT_EQ(0, canvas.ChangedOutside(0, 0, 5, 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(42, canvas.At(x, y, 2));
    }
}

} // namespace
} // namespace zelo::imaging::test
