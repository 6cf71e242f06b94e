// Every code path the processor offers gives the scalar path's bytes, and
// the dispatch makes one stable choice.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ippi_resize.h"
#include "resize_dispatch.h"
#include "resize_images.h"
#include "resize_path_test.h"

namespace zelo::imaging::test {
namespace {

class ResizePaths : public OfferedPathTest {
protected:
    // Runs both paths on the same call into canvases of the same shape and
    // compares every byte, guards included.
    void ExpectSameAsScalar(const SourceImage& source, IppiRect region, IppiSize dstSize, int dstPadding,
                            double xFactor, double yFactor, int interpolation) {
        // Both canvases start from the same canary, so comparing all bytes also catches a path
        // that writes more or less than the scalar one.
        Canvas expected(dstSize.width, dstSize.height, dstPadding);
        Canvas actual(dstSize.width, dstSize.height, dstPadding);
        const IppStatus scalar =
            ResizeOnPath(ResizePath::Scalar, source.Bits(), source.Size(), source.Step(), region, expected.Origin(),
                         expected.Step(), expected.Size(), xFactor, yFactor, interpolation);
        const IppStatus vector =
            ResizeOnPath(GetParam(), source.Bits(), source.Size(), source.Step(), region, actual.Origin(),
                         actual.Step(), actual.Size(), xFactor, yFactor, interpolation);
        // The statuses need only agree, not be ippStsNoErr: one column at factor 0.05 is below
        // half a pixel, and both paths must then refuse alike and leave equal canvases. A failed
        // ASSERT leaves only this helper, so the caller's loop goes on.
        ASSERT_EQ(scalar, vector);
        ASSERT_TRUE(expected.Bytes() == actual.Bytes())
            << "region " << region.width << "x" << region.height << " at " << region.x << "," << region.y << " by "
            << xFactor << ", " << yFactor << " mode " << interpolation;
    }
};

TEST_P(ResizePaths, MatchScalarOnManySizesAndFactors) {
    // The seed is fixed and the standard defines the generator's output, so a failing round comes
    // back on the next run.
    std::mt19937 random(20261227);
    for (int round = 0; round < 400; ++round) {
        const int width = 1 + int(random() % 70), height = 1 + int(random() % 12);
        SourceImage source(width, height, int(random() % 13));
        source.Fill([&](int, int, int) { return uint8_t(random()); });
        const int interpolation = round % 2 ? IPPI_INTER_SUPER : IPPI_INTER_LINEAR;
        // Averaging draws factors from 0.05 to just under 1.05, linear up to just under 4.05, so
        // the averaging mode is also tried slightly above 1.
        const double xFactor = 0.05 + (random() % 10000) / 10000.0 * (interpolation == IPPI_INTER_SUPER ? 1 : 4);
        const double yFactor = 0.05 + (random() % 10000) / 10000.0 * (interpolation == IPPI_INTER_SUPER ? 1 : 4);
        const int rx = int(random() % unsigned(width)), ry = int(random() % unsigned(height));
        // Every third round uses a part of the source. With rx below width, 1 + random % (width -
        // rx) is at least 1 and ends inside: for width 70 and rx 69 it is 1. The braces evaluate
        // left to right, which keeps the order of the draws fixed.
        const IppiRect region = round % 3 ? source.Whole()
                                          : IppiRect{rx, ry, 1 + int(random() % unsigned(width - rx)),
                                                     1 + int(random() % unsigned(height - ry))};
        // Often smaller than the source times the factors, so blocks cut off by the destination
        // are compared too.
        const IppiSize dstSize{1 + int(random() % 200), 1 + int(random() % 40)};
        ExpectSameAsScalar(source, region, dstSize, int(random() % 7), xFactor, yFactor, interpolation);
    }
}

TEST_P(ResizePaths, MatchScalarOnTheRendererSizes) {
    struct Size {
        int srcWidth, srcHeight, cameraWidth, cameraHeight;
    };
    const Size sizes[] = {{720, 576, 600, 480}, {1920, 1080, 640, 360}, {800, 600, 640, 480}, {320, 240, 640, 480},
                          {176, 144, 293, 240}, {960, 360, 640, 480},   {640, 480, 1280, 720}};
    std::mt19937 random(7);
    for (const Size& s : sizes) {
        SourceImage source(s.srcWidth, s.srcHeight, (4 - (3 * s.srcWidth) % 4) % 4);
        source.Fill([&](int, int, int) { return uint8_t(random()); });
        const double xFactor = double(s.cameraWidth) / s.srcWidth, yFactor = double(s.cameraHeight) / s.srcHeight;
        // Averaging is picked only when both sides shrink; 960 x 360 into 640 x 480 shrinks across
        // but grows down, so it is linear.
        const int interpolation = xFactor < 1 && yFactor < 1 ? IPPI_INTER_SUPER : IPPI_INTER_LINEAR;
        ExpectSameAsScalar(source, source.Whole(), {s.cameraWidth, s.cameraHeight}, 0, xFactor, yFactor, interpolation);
        // The sum of the two modes minus the one just used is the other one, so each size runs in
        // both.
        ExpectSameAsScalar(source, source.Whole(), {s.cameraWidth, s.cameraHeight}, 0, xFactor, yFactor,
                           IPPI_INTER_SUPER + IPPI_INTER_LINEAR - interpolation);
    }
}

// Scalar is left out because it is the reference the others are compared with.
INSTANTIATE_TEST_SUITE_P(Offered, ResizePaths, testing::Values(ResizePath::Sse2, ResizePath::Ssse3, ResizePath::Avx2),
                         PathName);

TEST(ResizeDispatch, ChoosesTheSamePathEveryTime) {
    // Asked before the ippStaticInit calls below, so neither the first nor a repeated
    // initialisation may change the choice.
    const ResizePath first = FastestResizePath();
    EXPECT_EQ(ippStsNoErr, ippStaticInit());
    EXPECT_EQ(ippStsNoErr, ippStaticInit());
    EXPECT_EQ(first, FastestResizePath());
    EXPECT_TRUE(IsResizePathSupported(first));
}

TEST(ResizeDispatch, RefusesAPathTheProcessorLacks) {
    for (ResizePath path : {ResizePath::Sse2, ResizePath::Ssse3, ResizePath::Avx2}) {
        // On a processor that offers all three paths, every turn ends here and the test passes
        // without a check.
        if (IsResizePathSupported(path)) continue;
        SourceImage source(2, 2, 0);
        Canvas canvas(2, 2, 0);
        // Size, steps and factors are all valid here, so the refusal must come from the path
        // itself.
        EXPECT_EQ(ippStsNotSupportedCpu,
                  ResizeOnPath(path, source.Bits(), source.Size(), source.Step(), source.Whole(), canvas.Origin(),
                               canvas.Step(), canvas.Size(), 1.0, 1.0, IPPI_INTER_LINEAR));
        EXPECT_TRUE(canvas.Untouched());
    }
}

} // namespace
} // namespace zelo::imaging::test
