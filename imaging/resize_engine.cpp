#include "resize_engine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "resize_plan.h"

namespace zelo::imaging {
namespace {

bool Positive(IppiSize size)
{
    return size.width > 0 && size.height > 0;
}

bool FactorUsable(double factor)
{
    return factor > 0 && std::isfinite(factor);
}

// Byte offset of the end of the last row of a block of rows, which must be
// addressable from its first byte.
bool Addressable(int rows, int step, int rowBytes)
{
    const int64_t end = int64_t(rows - 1) * step + rowBytes;
    return end <= int64_t(PTRDIFF_MAX);
}

} // namespace

IppStatus ResizeRgb24(const ResizeKernels& kernels, const Ipp8u* pSrc, IppiSize srcSize, int srcStep,
                      IppiRect srcRoi, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize, double xFactor,
                      double yFactor, int interpolation)
{
    if (!pSrc || !pDst)
        return ippStsNullPtrErr;
    if (!Positive(srcSize) || !Positive({srcRoi.width, srcRoi.height}) || !Positive(dstRoiSize))
        return ippStsSizeErr;
    if (srcRoi.x < 0 || srcRoi.y < 0 || int64_t(srcRoi.x) + srcRoi.width > srcSize.width ||
        int64_t(srcRoi.y) + srcRoi.height > srcSize.height)
        return ippStsSizeErr;
    if (int64_t(srcStep) < 3 * int64_t(srcSize.width) || int64_t(dstStep) < 3 * int64_t(dstRoiSize.width))
        return ippStsStepErr;
    if (!FactorUsable(xFactor) || !FactorUsable(yFactor))
        return ippStsResizeFactorErr;
    if (interpolation != IPPI_INTER_LINEAR && interpolation != IPPI_INTER_SUPER)
        return ippStsInterpolationErr;

    const int width = srcRoi.width;
    const int height = srcRoi.height;
    const int blockWidth = BlockLength(width, dstRoiSize.width, xFactor);
    const int blockHeight = BlockLength(height, dstRoiSize.height, yFactor);
    if (blockWidth == 0 || blockHeight == 0)
        return ippStsResizeNoOperationErr;
    // A step is at least 3 * width <= INT_MAX, so these row lengths fit in int.
    const int rowBytes = 3 * width;
    if (!Addressable(srcRoi.y + height, srcStep, 3 * (srcRoi.x + width)) ||
        !Addressable(blockHeight, dstStep, 3 * blockWidth))
        return ippStsSizeErr;

    try {
        AxisTaps rows;
        AxisTaps cols;
        if (interpolation == IPPI_INTER_SUPER) {
            AreaTaps(height, blockHeight, yFactor, rows);
            AreaTaps(width, blockWidth, xFactor, cols);
        } else {
            LinearTaps(height, blockHeight, yFactor, rows);
            LinearTaps(width, blockWidth, xFactor, cols);
        }
        // Horizontal taps may run past the region's last pixel with weight 0:
        // the work row is padded with zeros for them and for vector loads.
        const int64_t workElements = int64_t(rowBytes) + 3 * int64_t(cols.taps) + 8;
        if (workElements > INT32_MAX)
            return ippStsMemAllocErr;
        std::vector<int16_t> work(size_t(workElements), 0);
        std::vector<int32_t> offsets(cols.first.size());
        for (size_t i = 0; i < offsets.size(); ++i)
            offsets[i] = 3 * cols.first[i];
        std::vector<const uint8_t*> rowPointers(size_t(rows.taps));

        const uint8_t* region = pSrc + ptrdiff_t(srcRoi.y) * srcStep + ptrdiff_t(srcRoi.x) * 3;
        for (int dy = 0; dy < blockHeight; ++dy) {
            // Taps past the last row carry weight 0 and read the last row again.
            for (int t = 0; t < rows.taps; ++t)
                rowPointers[size_t(t)] = region + ptrdiff_t(std::min<int64_t>(int64_t(rows.first[size_t(dy)]) + t, height - 1)) * srcStep;
            kernels.vertical(rowPointers.data(), &rows.weights[size_t(dy) * size_t(rows.taps)], rows.taps, work.data(),
                             rowBytes);
            kernels.horizontal(work.data(), offsets.data(), cols.weights.data(), cols.taps,
                               pDst + ptrdiff_t(dy) * dstStep, blockWidth);
        }
    } catch (const std::bad_alloc&) {
        return ippStsMemAllocErr;
    } catch (const std::length_error&) {
        return ippStsMemAllocErr;
    }
    return ippStsNoErr;
}

} // namespace zelo::imaging
