// The exact-reduction kernels: which blocks they serve, and that on every code
// path they give the general path's bytes and write only the block.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ippi_resize.h"
#include "resize_dispatch.h"
#include "resize_images.h"
#include "resize_path_test.h"
#include "resize_plan.h"
#include "resize_reduce.h"

namespace zelo::imaging::test {
namespace {

struct SelectionCase {
    const char* name;
    int width, height;           // source region
    int limitWidth, limitHeight; // destination region size
    double xFactor, yFactor;
    Reduction expected;
};

const SelectionCase kSelectionCases[] = {
    {"half", 1280, 720, 640, 360, 640.0 / 1280, 360.0 / 720, Reduction::Half},
    {"third", 1920, 1080, 640, 360, 640.0 / 1920, 360.0 / 1080, Reduction::Third},
    {"quarter", 2560, 1440, 640, 360, 640.0 / 2560, 360.0 / 1440, Reduction::Quarter},
    {"half_across_only", 1280, 720, 640, 720, 0.5, 1.0, Reduction::HalfColumns},
    {"half_down_only", 1280, 720, 1280, 360, 1.0, 0.5, Reduction::HalfRows},
    // A last column or row that no whole span reaches is left out, as the
    // general path leaves it out.
    {"half_of_odd_sizes", 641, 481, 400, 400, 0.5, 0.5, Reduction::Half},
    {"third_with_two_spare_columns", 1922, 1081, 640, 360, 1.0 / 3, 1.0 / 3, Reduction::Third},
    {"quarter_limited_by_destination", 2560, 1440, 100, 50, 0.25, 0.25, Reduction::Quarter},
    // Spans that are not whole pixels, or a last span cut short.
    {"third_of_a_size_not_divisible", 1921, 1080, 640, 360, 640.0 / 1921, 1.0 / 3, Reduction::None},
    {"nearly_half", 1280, 720, 640, 360, 0.5000001, 0.5, Reduction::None},
    {"one_column_halved", 1, 8, 1, 4, 0.5, 0.5, Reduction::None},
    {"two_rows_in_thirds", 9, 2, 3, 1, 1.0 / 3, 1.0 / 3, Reduction::None},
    {"three_columns_in_quarters", 3, 8, 1, 2, 0.25, 0.25, Reduction::None},
    // Pairs of steps without a kernel.
    {"unchanged", 64, 64, 64, 64, 1.0, 1.0, Reduction::None},
    {"half_and_quarter", 64, 64, 32, 16, 0.5, 0.25, Reduction::None},
    {"fifth", 100, 100, 20, 20, 0.2, 0.2, Reduction::None},
};

class ReduceSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(ReduceSelection, ServesExactlyTheWholeSpans) {
    const SelectionCase& c = GetParam();
    const int blockWidth = BlockLength(c.width, c.limitWidth, c.xFactor);
    const int blockHeight = BlockLength(c.height, c.limitHeight, c.yFactor);
    EXPECT_EQ(int(c.expected), int(ExactReduction(c.width, c.height, blockWidth, blockHeight, c.xFactor, c.yFactor)));
}

std::string CaseName(const testing::TestParamInfo<SelectionCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Blocks, ReduceSelection, testing::ValuesIn(kSelectionCases), CaseName);

// The kernels build in the weights that the general path's tables hold for
// every span of an exact reduction.
TEST(ReduceWeights, AreThoseOfTheAreaTables) {
    for (int k = 1; k <= 4; ++k) {
        const int count = 37;
        AxisTaps axis;
        AreaTaps(k * count + k - 1, count, 1.0 / k, axis);
        ASSERT_EQ(k, ExactStep(k * count + k - 1, count, 1.0 / k));
        for (int d = 0; d < count; ++d) {
            EXPECT_EQ(k * d, axis.first[size_t(d)]) << "k " << k << " pixel " << d;
            ASSERT_LE(axis.taps, 4);
            for (int t = 0; t < axis.taps; ++t)
                EXPECT_EQ(SpanWeights(k)[t], axis.weights[size_t(d * axis.taps + t)])
                    << "k " << k << " pixel " << d << " tap " << t;
        }
    }
}

class ReducePaths : public OfferedPathTest {
protected:
    // Runs the call with and without the exact-reduction kernels into
    // canvases of the same shape; the kernels must serve it, write just the
    // block and give every byte of the general path, guards included.
    void ExpectGeneralBytes(const SourceImage& source, IppiRect region, IppiSize dstSize, int dstPadding,
                            double xFactor, double yFactor, Reduction reduction) {
        const int blockWidth = BlockLength(region.width, dstSize.width, xFactor);
        const int blockHeight = BlockLength(region.height, dstSize.height, yFactor);
        ASSERT_EQ(int(reduction),
                  int(ExactReduction(region.width, region.height, blockWidth, blockHeight, xFactor, yFactor)))
            << region.width << "x" << region.height << " by " << xFactor << ", " << yFactor;
        Canvas general(dstSize.width, dstSize.height, dstPadding);
        Canvas fast(dstSize.width, dstSize.height, dstPadding);
        ASSERT_EQ(ippStsNoErr,
                  ResizeOnPathGeneral(GetParam(), source.Bits(), source.Size(), source.Step(), region, general.Origin(),
                                      general.Step(), general.Size(), xFactor, yFactor, IPPI_INTER_SUPER));
        ASSERT_EQ(ippStsNoErr,
                  ResizeOnPath(GetParam(), source.Bits(), source.Size(), source.Step(), region, fast.Origin(),
                               fast.Step(), fast.Size(), xFactor, yFactor, IPPI_INTER_SUPER));
        EXPECT_EQ(0, fast.ChangedOutside(0, 0, blockWidth, blockHeight));
        ASSERT_TRUE(general.Bytes() == fast.Bytes())
            << "region " << region.width << "x" << region.height << " at " << region.x << "," << region.y << " by "
            << xFactor << ", " << yFactor << " into " << dstSize.width << "x" << dstSize.height;
    }
};

TEST_P(ReducePaths, GiveTheGeneralPathsBytesOnRandomImages) {
    std::mt19937 random(20270113);
    for (int reduction = 0; reduction < kReductions; ++reduction) {
        const int kx = kReductionX[reduction], ky = kReductionY[reduction];
        for (int round = 0; round < 60; ++round) {
            // Blocks across the vector widths and the 64-pixel passes of 3:1,
            // with up to k - 1 source columns and rows that no span reaches.
            const int blockWidth = 1 + int(random() % (round % 4 ? 40 : 150));
            const int blockHeight = 1 + int(random() % 9);
            const int spareX = int(random() % unsigned(kx)), spareY = int(random() % unsigned(ky));
            const int width = kx * blockWidth + spareX, height = ky * blockHeight + spareY;
            // A region inside a larger image, at times; rows up to 40 bytes of padding apart.
            const bool inset = round % 3 == 0;
            const int left = inset ? int(random() % 5) : 0, top = inset ? int(random() % 3) : 0;
            SourceImage source(left + width + (inset ? int(random() % 4) : 0), top + height, int(random() % 41));
            source.Fill([&](int, int, int) { return uint8_t(random()); });
            const IppiRect region{left, top, width, height};
            // The destination region at times smaller than the block the factors give.
            const bool limited = round % 5 == 4;
            const IppiSize dstSize{limited ? 1 + int(random() % unsigned(blockWidth)) : blockWidth + int(random() % 3),
                                   limited ? 1 + int(random() % unsigned(blockHeight)) : blockHeight};
            ExpectGeneralBytes(source, region, dstSize, int(random() % 7), 1.0 / kx, 1.0 / ky, Reduction(reduction));
        }
    }
}

// The widths of the renderer's frames, in rows padded to 4 bytes as theirs
// are; a few rows of each are enough.
TEST_P(ReducePaths, GiveTheGeneralPathsBytesOnCameraFrameWidths) {
    struct Frame {
        int srcWidth, dstWidth;
        Reduction reduction;
    };
    const Frame frames[] = {{1280, 640, Reduction::Half},    {640, 320, Reduction::Half},
                            {1920, 960, Reduction::Half},    {1920, 640, Reduction::Third},
                            {2560, 640, Reduction::Quarter}, {1280, 640, Reduction::HalfColumns},
                            {640, 640, Reduction::HalfRows}, {642, 321, Reduction::Half}};
    std::mt19937 random(11);
    for (const Frame& f : frames) {
        const int kx = kReductionX[int(f.reduction)], ky = kReductionY[int(f.reduction)];
        const int dstHeight = 5;
        SourceImage source(f.srcWidth, ky * dstHeight, (4 - (3 * f.srcWidth) % 4) % 4);
        source.Fill([&](int, int, int) { return uint8_t(random()); });
        ASSERT_EQ(f.srcWidth, kx * f.dstWidth);
        ExpectGeneralBytes(source, source.Whole(), {f.dstWidth, dstHeight}, (4 - (3 * f.dstWidth) % 4) % 4,
                           double(f.dstWidth) / f.srcWidth, double(dstHeight) / source.Size().height, f.reduction);
    }
}

// The extremes of every sum: all 255 must stay 255, and one bright pixel in
// a dark span must round as the general path rounds it.
TEST_P(ReducePaths, GiveTheGeneralPathsBytesAtTheExtremes) {
    for (int reduction = 0; reduction < kReductions; ++reduction) {
        const int kx = kReductionX[reduction], ky = kReductionY[reduction];
        for (int pattern = 0; pattern < 3; ++pattern) {
            SourceImage source(kx * 29, ky * 5, 5);
            source.Fill([&](int x, int y, int c) {
                if (pattern == 0) return uint8_t(255);
                const bool lit = (x % kx == (x / kx) % kx) && (y % ky == (x / kx + c) % ky);
                return uint8_t(pattern == 1 ? (lit ? 255 : 0) : (lit ? 0 : 255));
            });
            ExpectGeneralBytes(source, source.Whole(), {29, 5}, 3, 1.0 / kx, 1.0 / ky, Reduction(reduction));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Offered, ReducePaths,
                         testing::Values(ResizePath::Scalar, ResizePath::Sse2, ResizePath::Ssse3, ResizePath::Avx2),
                         PathName);

} // namespace
} // namespace zelo::imaging::test
