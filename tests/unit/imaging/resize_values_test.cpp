// The values the two interpolations produce, against their definitions
// computed in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "ippi_resize.h"
#include "resize_images.h"

namespace zelo::imaging::test {
namespace {

int BlockOf(int source, int limit, double factor) {
    return std::max(1, std::min(limit, int(source * factor + 0.0000001)));
}

// Bilinear with pixel centres aligned and edges clamped.
double ExactLinear(const SourceImage& src, double xFactor, double yFactor, int dx, int dy, int c) {
    const IppiSize size = src.Size();
    const double sx = std::clamp((dx + 0.5) / xFactor - 0.5, 0.0, double(size.width - 1));
    const double sy = std::clamp((dy + 0.5) / yFactor - 0.5, 0.0, double(size.height - 1));
    const int x0 = int(sx), y0 = int(sy);
    const int x1 = std::min(x0 + 1, size.width - 1), y1 = std::min(y0 + 1, size.height - 1);
    const double fx = sx - x0, fy = sy - y0;
    const double top = src.At(x0, y0, c) * (1 - fx) + src.At(x1, y0, c) * fx;
    const double bottom = src.At(x0, y1, c) * (1 - fx) + src.At(x1, y1, c) * fx;
    return top * (1 - fy) + bottom * fy;
}

// Mean of the source area [d / f, (d + 1) / f) in both directions, clipped to the image.
double ExactArea(const SourceImage& src, double xFactor, double yFactor, int dx, int dy, int c) {
    const IppiSize size = src.Size();
    const double x0 = dx / xFactor, x1 = std::min(double(size.width), (dx + 1) / xFactor);
    const double y0 = dy / yFactor, y1 = std::min(double(size.height), (dy + 1) / yFactor);
    double sum = 0.0;
    for (int y = int(y0); y < y1; ++y) {
        const double wy = std::min(y1, y + 1.0) - std::max(y0, double(y));
        for (int x = int(x0); x < x1; ++x) {
            const double wx = std::min(x1, x + 1.0) - std::max(x0, double(x));
            sum += wx * wy * src.At(x, y, c);
        }
    }
    return sum / ((x1 - x0) * (y1 - y0));
}

// Largest distance of the block's bytes from the exact values.
double LargestError(const SourceImage& src, double xFactor, double yFactor, int interpolation) {
    const IppiSize size = src.Size();
    const int width = BlockOf(size.width, 4096, xFactor);
    const int height = BlockOf(size.height, 4096, yFactor);
    Canvas canvas(width, height, 1);
    EXPECT_EQ(ippStsNoErr, ippiResize_8u_C3R(src.Bits(), size, src.Step(), src.Whole(), canvas.Origin(), canvas.Step(),
                                             canvas.Size(), xFactor, yFactor, interpolation));
    EXPECT_EQ(0, canvas.ChangedOutside(0, 0, width, height));
    double largest = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double exact = interpolation == IPPI_INTER_SUPER ? ExactArea(src, xFactor, yFactor, x, y, c)
                                                                       : ExactLinear(src, xFactor, yFactor, x, y, c);
                largest = std::max(largest, std::fabs(canvas.At(x, y, c) - exact));
            }
    return largest;
}

TEST(ResizeValues, ConstantImagesStayConstant) {
    const uint8_t colour[3] = {0, 255, 91};
    SourceImage source(37, 23, 3);
    source.Fill([&](int, int, int c) { return colour[c]; });
    for (int interpolation : {int(IPPI_INTER_LINEAR), int(IPPI_INTER_SUPER)})
        for (double factor : {0.07, 0.31, 0.5, 2.0 / 3, 0.999, 1.0, 1.37, 3.0}) {
            const double yFactor = 0.9 / factor;
            const int width = BlockOf(37, 4096, factor), height = BlockOf(23, 4096, yFactor);
            Canvas canvas(width, height, 2);
            ASSERT_EQ(ippStsNoErr,
                      ippiResize_8u_C3R(source.Bits(), source.Size(), source.Step(), source.Whole(), canvas.Origin(),
                                        canvas.Step(), canvas.Size(), factor, yFactor, interpolation));
            int wrong = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c) wrong += canvas.At(x, y, c) != colour[c];
            EXPECT_EQ(0, wrong) << interpolation << " at " << factor;
        }
}

TEST(ResizeValues, LinearRampsStayLinearUnderBilinear) {
    // Each channel a ramp along one axis or both; bilinear reproduces a ramp
    // exactly between the centres of the edge pixels and holds it beyond them.
    SourceImage source(30, 20, 2);
    source.Fill([](int x, int y, int c) { return uint8_t(c == 0 ? 7 * x : c == 1 ? 12 * y : 3 * x + 4 * y + 5); });
    for (double factor : {0.6, 1.0, 1.5, 2.0, 2.75, 4.0}) {
        const int width = BlockOf(30, 4096, factor), height = BlockOf(20, 4096, factor);
        Canvas canvas(width, height, 0);
        ASSERT_EQ(ippStsNoErr,
                  ippiResize_8u_C3R(source.Bits(), source.Size(), source.Step(), source.Whole(), canvas.Origin(),
                                    canvas.Step(), canvas.Size(), factor, factor, IPPI_INTER_LINEAR));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double sx = std::clamp((x + 0.5) / factor - 0.5, 0.0, 29.0);
                const double sy = std::clamp((y + 0.5) / factor - 0.5, 0.0, 19.0);
                ASSERT_NEAR(7 * sx, canvas.At(x, y, 0), 0.55) << factor << ": " << x << ", " << y;
                ASSERT_NEAR(12 * sy, canvas.At(x, y, 1), 0.55) << factor << ": " << x << ", " << y;
                ASSERT_NEAR(3 * sx + 4 * sy + 5, canvas.At(x, y, 2), 0.55) << factor << ": " << x << ", " << y;
            }
    }
}

TEST(ResizeValues, HalvingAveragesEachSquareOfFour) {
    const uint8_t red[4][4] = {{10, 20, 0, 0}, {30, 40, 255, 255}, {1, 2, 100, 200}, {3, 4, 50, 51}};
    SourceImage source(4, 4, 4);
    source.Fill([&](int x, int y, int c) { return uint8_t(c == 0 ? red[y][x] : 9); });
    Canvas canvas(2, 2, 0);
    ASSERT_EQ(ippStsNoErr,
              ippiResize_8u_C3R(source.Bits(), source.Size(), source.Step(), source.Whole(), canvas.Origin(),
                                canvas.Step(), canvas.Size(), 0.5, 0.5, IPPI_INTER_SUPER));
    EXPECT_EQ(25, canvas.At(0, 0, 0));  // (10 + 20 + 30 + 40) / 4
    EXPECT_EQ(128, canvas.At(1, 0, 0)); // 510 / 4 = 127.5, rounded up
    EXPECT_EQ(3, canvas.At(0, 1, 0));   // 10 / 4 = 2.5, rounded up
    EXPECT_EQ(100, canvas.At(1, 1, 0)); // 401 / 4 = 100.25
    EXPECT_EQ(9, canvas.At(1, 1, 2));
}

TEST(ResizeValues, PartlyCoveredPixelsCountByTheirPart) {
    // Three source pixels into two: each destination pixel covers one and a half.
    SourceImage source(3, 3, 0);
    const uint8_t row[3] = {0, 90, 180};
    source.Fill([&](int x, int y, int c) { return uint8_t(c == 0 ? row[x] : c == 1 ? row[y] : 60); });
    Canvas canvas(2, 2, 0);
    ASSERT_EQ(ippStsNoErr,
              ippiResize_8u_C3R(source.Bits(), source.Size(), source.Step(), source.Whole(), canvas.Origin(),
                                canvas.Step(), canvas.Size(), 2.0 / 3, 2.0 / 3, IPPI_INTER_SUPER));
    EXPECT_EQ(30, canvas.At(0, 0, 0));  // (0 + 0.5 * 90) / 1.5
    EXPECT_EQ(150, canvas.At(1, 0, 0)); // (0.5 * 90 + 180) / 1.5
    EXPECT_EQ(30, canvas.At(1, 0, 1));
    EXPECT_EQ(150, canvas.At(0, 1, 1));
    EXPECT_EQ(60, canvas.At(1, 1, 2));
}

TEST(ResizeValues, BilinearHalfwayBetweenTwoPixels) {
    // Doubling puts destination centres a quarter of the way between sources.
    SourceImage source(2, 1, 0);
    source.Fill([](int x, int, int c) { return uint8_t(c == 0 ? (x ? 200 : 100) : 0); });
    Canvas canvas(4, 2, 0);
    ASSERT_EQ(ippStsNoErr,
              ippiResize_8u_C3R(source.Bits(), source.Size(), source.Step(), source.Whole(), canvas.Origin(),
                                canvas.Step(), canvas.Size(), 2.0, 2.0, IPPI_INTER_LINEAR));
    const int expected[4] = {100, 125, 175, 200};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(expected[x], canvas.At(x, y, 0)) << x << ", " << y;
}

TEST(ResizeValues, NoiseStaysWithinRoundingOfTheExactValues) {
    std::mt19937 random(1234);
    for (int round = 0; round < 40; ++round) {
        const int width = 1 + int(random() % 60), height = 1 + int(random() % 40);
        SourceImage source(width, height, int(random() % 9));
        source.Fill([&](int, int, int) { return uint8_t(random()); });
        const double xFactor = 0.1 + (random() % 1000) / 1000.0 * 2.4;
        const double yFactor = 0.1 + (random() % 1000) / 1000.0 * 2.4;
        EXPECT_LE(LargestError(source, xFactor, yFactor, IPPI_INTER_LINEAR), 0.55)
            << width << "x" << height << " by " << xFactor << ", " << yFactor;
        EXPECT_LE(LargestError(source, std::min(xFactor, 0.99), std::min(yFactor, 0.99), IPPI_INTER_SUPER), 0.6)
            << width << "x" << height << " by " << xFactor << ", " << yFactor;
    }
}

TEST(ResizeValues, StrongReductionsStayWithinOneOfTheArea) {
    std::mt19937 random(99);
    SourceImage source(97, 61, 5);
    source.Fill([&](int, int, int) { return uint8_t(random() & 1 ? 255 : 0); });
    for (double factor : {0.03, 0.05, 0.11, 0.2})
        EXPECT_LE(LargestError(source, factor, factor * 1.3, IPPI_INTER_SUPER), 1.0) << factor;
}

} // namespace
} // namespace zelo::imaging::test
