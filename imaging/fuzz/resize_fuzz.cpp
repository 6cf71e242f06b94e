// libFuzzer target: random sizes, steps, regions, factors, modes and code
// paths. AddressSanitizer reports any read outside the source region's rows
// (the row padding is poisoned, the last row ends the allocation); the harness
// aborts when a byte outside the block changes, a byte of it does not, a
// call that should be refused is not (or the reverse), or a vector path's
// bytes differ from the scalar path's or from its own without the
// exact-reduction kernels.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "ippi_resize.h"
#include "resize_dispatch.h"
#include "resize_images.h"

using namespace zelo::imaging;
using namespace zelo::imaging::test;

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
    uint8_t Byte() { return m_nAt < m_nSize ? m_pData[m_nAt++] : 0; }
    uint32_t Word() {
        return uint32_t(Byte()) | uint32_t(Byte()) << 8 | uint32_t(Byte()) << 16 | uint32_t(Byte()) << 24;
    }

    double Factor() {
        switch (Byte() % 16) {
        case 0:
            return 0.0;
        case 1:
            return -1.0 / (1 + Byte());
        case 2:
            return std::numeric_limits<double>::quiet_NaN();
        case 3:
            return std::numeric_limits<double>::infinity();
        case 4:
            return (1 + Byte()) * 1e-4; // around the half-pixel limit
        case 5:
            return 1.0;
        case 6:
            return 1.0 / (1 + Byte() % 4); // the exact reductions
        default:
            return (1 + (Word() & 0xFFFF)) / 8192.0; // up to 8
        }
    }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nAt = 0;
};

void Require(bool condition) {
    if (!condition) std::abort();
}

int ExpectedLength(int source, int limit, double factor) {
    const double sum = source * factor + 0.0000001;
    if (!(sum >= 0.5)) return 0;
    return sum >= limit ? limit : std::max(1, int(sum));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const int width = 1 + in.Byte() % 48, height = 1 + in.Byte() % 24, padding = in.Byte() % 17;
    SourceImage source(width, height, padding);
    std::mt19937 noise(in.Word());
    source.Fill([&](int, int, int) { return uint8_t(noise()); });

    IppiSize srcSize = source.Size();
    int srcStep = source.Step();
    IppiRect roi = source.Whole();
    if (in.Byte() % 2) {
        roi.x = int(in.Byte() % (width + 3)) - 1;
        roi.y = int(in.Byte() % (height + 3)) - 1;
        roi.width = int(in.Byte() % (width + 2));
        roi.height = int(in.Byte() % (height + 2));
    }
    const int dstWidth = int(in.Byte() % 100) - 2, dstHeight = int(in.Byte() % 60) - 2;
    const int dstPadding = in.Byte() % 9;
    int dstStep = 3 * std::max(dstWidth, 1) + dstPadding;
    const uint8_t spoil = in.Byte();
    // A step short of the row (a shorter one that still holds the row is a
    // valid layout of other images, not of this one).
    if (spoil == 1) srcStep = 3 * srcSize.width - (1 + in.Byte() % 4);
    if (spoil == 2) dstStep = 3 * std::max(dstWidth, 1) - (1 + in.Byte() % 4);
    if (spoil == 3) srcSize.width = -int(in.Byte() % 3);
    const bool nullSource = spoil == 4, nullDestination = spoil == 5;
    const double xFactor = in.Factor(), yFactor = in.Factor();
    const uint8_t mode = in.Byte();
    const int interpolation = mode < 8 ? mode : mode % 2 ? IPPI_INTER_LINEAR : IPPI_INTER_SUPER;
    const ResizePath paths[] = {ResizePath::Scalar, ResizePath::Sse2, ResizePath::Ssse3, ResizePath::Avx2};
    ResizePath path = paths[in.Byte() % 4];
    if (!IsResizePathSupported(path)) path = ResizePath::Scalar;

    // What the resize must decide, worked out here from the rules themselves.
    const int canvasWidth = std::max(dstWidth, 1), canvasHeight = std::max(dstHeight, 1);
    const bool valid = !nullSource && !nullDestination && srcSize.width > 0 && dstWidth > 0 && dstHeight > 0 &&
                       roi.width > 0 && roi.height > 0 && roi.x >= 0 && roi.y >= 0 &&
                       roi.x + roi.width <= srcSize.width && roi.y + roi.height <= srcSize.height &&
                       srcStep >= 3 * srcSize.width && dstStep >= 3 * dstWidth && xFactor > 0 && yFactor > 0 &&
                       std::isfinite(xFactor) && std::isfinite(yFactor) &&
                       (interpolation == IPPI_INTER_LINEAR || interpolation == IPPI_INTER_SUPER);
    const int blockWidth = valid ? ExpectedLength(roi.width, dstWidth, xFactor) : 0;
    const int blockHeight = valid ? ExpectedLength(roi.height, dstHeight, yFactor) : 0;
    const bool writes = blockWidth > 0 && blockHeight > 0;

    // Two canaries: a byte written outside the block differs from at least one.
    const int canvasPadding = dstStep - 3 * canvasWidth > 0 ? dstStep - 3 * canvasWidth : 0;
    Canvas first(canvasWidth, canvasHeight, canvasPadding, 0xA5);
    Canvas second(canvasWidth, canvasHeight, canvasPadding, 0x5A);
    Canvas scalar(canvasWidth, canvasHeight, canvasPadding, 0xA5);
    // The same path without its exact-reduction kernels, too.
    Canvas general(canvasWidth, canvasHeight, canvasPadding, 0xA5);
    using Resize = decltype(&ResizeOnPath);
    auto run = [&](ResizePath on, Canvas& canvas, Resize resize = ResizeOnPath) {
        return resize(on, nullSource ? nullptr : source.Bits(), srcSize, srcStep, roi,
                      nullDestination ? nullptr : canvas.Origin(), dstStep, {dstWidth, dstHeight}, xFactor, yFactor,
                      interpolation);
    };
    const IppStatus status = run(path, first);
    Require(run(path, second) == status);
    Require(run(ResizePath::Scalar, scalar) == status);
    Require(run(path, general, ResizeOnPathGeneral) == status);
    Require((status == ippStsNoErr) == writes);
    if (!writes) {
        Require(first.Untouched() && second.Untouched() && scalar.Untouched() && general.Untouched());
        return 0;
    }
    Require(first.ChangedOutside(0, 0, blockWidth, blockHeight) == 0);
    Require(second.ChangedOutside(0, 0, blockWidth, blockHeight) == 0);
    Require(first.Bytes() == scalar.Bytes());
    Require(first.Bytes() == general.Bytes());
    for (int y = 0; y < blockHeight; ++y)
        for (int x = 0; x < blockWidth; ++x)
            for (int c = 0; c < 3; ++c) Require(first.At(x, y, c) == second.At(x, y, c));
    return 0;
}
