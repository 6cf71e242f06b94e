#include "resize_engine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "resize_plan.h"
#include "resize_reduce.h"

namespace zelo::imaging {
namespace {

bool Positive(IppiSize size) { return size.width > 0 && size.height > 0; }

bool FactorUsable(double factor) { return factor > 0 && std::isfinite(factor); }

// Byte offset of the end of the last row of a block of rows, which must be
// addressable from its first byte.
bool Addressable(int rows, int step, int rowBytes) {
    const int64_t end = int64_t(rows - 1) * step + rowBytes;
    return end <= int64_t(PTRDIFF_MAX);
}

std::vector<int32_t> ElementOffsets(const AxisTaps& cols) {
    std::vector<int32_t> offsets(cols.first.size());
    for (size_t i = 0; i < offsets.size(); ++i) offsets[i] = 3 * cols.first[i];
    return offsets;
}

// Where the block's rows and columns sample the region, by one of the two
// tap builders of resize_plan.h.
struct BlockTaps {
    AxisTaps rows;
    AxisTaps cols;
};

using TapsBuilder = void (*)(int source, int count, double factor, AxisTaps& axis);

BlockTaps TapsFor(TapsBuilder build, const Geometry& g, double xFactor, double yFactor) {
    BlockTaps taps;
    build(g.height, g.blockHeight, yFactor, taps.rows);
    build(g.width, g.blockWidth, xFactor, taps.cols);
    return taps;
}

IppStatus AreaAverage(const ResizeKernels& kernels, const Geometry& g, double xFactor, double yFactor) {
    const BlockTaps taps = TapsFor(AreaTaps, g, xFactor, yFactor);
    const AxisTaps& rows = taps.rows;
    const AxisTaps& cols = taps.cols;
    // Column taps may run past the region's last pixel with weight 0: the
    // work row is padded with zeros for them and for vector loads.
    const int rowBytes = 3 * g.width;
    const int64_t workElements = int64_t(rowBytes) + 3 * int64_t(cols.taps) + 8;
    if (workElements > INT32_MAX) return ippStsMemAllocErr;
    std::vector<int16_t> work(size_t(workElements), 0);
    const std::vector<int32_t> offsets = ElementOffsets(cols);
    std::vector<const uint8_t*> rowPointers(size_t(rows.taps));
    for (int dy = 0; dy < g.blockHeight; ++dy) {
        // Taps past the last row carry weight 0 and read the last row again.
        for (int t = 0; t < rows.taps; ++t)
            rowPointers[size_t(t)] =
                g.region + ptrdiff_t(std::min<int64_t>(int64_t(rows.first[size_t(dy)]) + t, g.height - 1)) * g.srcStep;
        kernels.vertical(rowPointers.data(), &rows.weights[size_t(dy) * size_t(rows.taps)], rows.taps, work.data(),
                         rowBytes);
        kernels.horizontal(work.data(), offsets.data(), cols.weights.data(), cols.taps,
                           g.dst + ptrdiff_t(dy) * g.dstStep, g.blockWidth);
    }
    return ippStsNoErr;
}

IppStatus Bilinear(const ResizeKernels& kernels, const Geometry& g, double xFactor, double yFactor) {
    const BlockTaps taps = TapsFor(LinearTaps, g, xFactor, yFactor);
    const AxisTaps& rows = taps.rows;
    const AxisTaps& cols = taps.cols;
    const std::vector<int32_t> offsets = ElementOffsets(cols);
    const int count = g.blockWidth;
    // The column step may load 16 bytes from any pixel's offset. The head,
    // whole runs of 24 pixels (a multiple of every group and chunk) whose
    // loads stay within the row, reads the row where it lies; the pixels
    // after it read a copy of the row's end, padded with zeros.
    const int32_t rowBytes = 3 * g.width;
    int head = 0;
    while (head + 24 <= count && int64_t(offsets[size_t(head + 23)]) + 16 <= rowBytes) head += 24;
    const int32_t tailBase = head < count ? offsets[size_t(head)] : rowBytes;
    std::vector<int32_t> tailOffsets(offsets.begin() + head, offsets.end());
    for (int32_t& offset : tailOffsets) offset -= tailBase;
    LinearTable headTable, tailTable;
    BuildLinearTable(offsets.data(), cols.weights.data(), head, headTable);
    BuildLinearTable(tailOffsets.data(), cols.weights.data() + 2 * size_t(head), count - head, tailTable);
    const size_t tailBytes = size_t(rowBytes - tailBase);
    std::vector<uint8_t> tail(tailBytes + 16, 0);

    const size_t lineElements = size_t(3) * size_t(count) + 8;
    std::vector<int16_t> lines[2] = {std::vector<int16_t>(lineElements), std::vector<int16_t>(lineElements)};
    int lineRow[2] = {-1, -1};
    // The resized line of source row y, computed once while rows go forward;
    // keep is the other row that the destination row needs.
    auto line = [&](int y, int keep) -> const int16_t* {
        for (int slot = 0; slot < 2; ++slot)
            if (lineRow[slot] == y) return lines[slot].data();
        const int slot = lineRow[0] == keep ? 1 : 0;
        const uint8_t* row = g.region + ptrdiff_t(y) * g.srcStep;
        int16_t* out = lines[slot].data();
        // The head's last chunk may write past its pixels; the tail's
        // elements come after and overwrite them.
        if (head > 0) kernels.linearRow(row, headTable.columns, out, head);
        if (head < count) {
            memcpy(tail.data(), row + tailBase, tailBytes);
            kernels.linearRow(tail.data(), tailTable.columns, out + 3 * head, count - head);
        }
        lineRow[slot] = y;
        return out;
    };
    for (int dy = 0; dy < g.blockHeight; ++dy) {
        const int y0 = rows.first[size_t(dy)];
        const int y1 = std::min(y0 + 1, g.height - 1);
        const int16_t* line0 = line(y0, y1);
        const int16_t* line1 = line(y1, y0);
        kernels.blendLines(line0, line1, rows.weights[size_t(dy) * 2 + 1], g.dst + ptrdiff_t(dy) * g.dstStep,
                           3 * count);
    }
    return ippStsNoErr;
}

} // namespace

IppStatus ResizeRgb24(const ResizeKernels& kernels, const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi,
                      Ipp8u* pDst, int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor,
                      int interpolation) {
    if (!pSrc || !pDst) return ippStsNullPtrErr;
    if (!Positive(srcSize) || !Positive({srcRoi.width, srcRoi.height}) || !Positive(dstRoiSize)) return ippStsSizeErr;
    if (srcRoi.x < 0 || srcRoi.y < 0 || int64_t(srcRoi.x) + srcRoi.width > srcSize.width ||
        int64_t(srcRoi.y) + srcRoi.height > srcSize.height)
        return ippStsSizeErr;
    if (int64_t(srcStep) < 3 * int64_t(srcSize.width) || int64_t(dstStep) < 3 * int64_t(dstRoiSize.width))
        return ippStsStepErr;
    if (!FactorUsable(xFactor) || !FactorUsable(yFactor)) return ippStsResizeFactorErr;
    if (interpolation != IPPI_INTER_LINEAR && interpolation != IPPI_INTER_SUPER) return ippStsInterpolationErr;

    const int width = srcRoi.width;
    const int height = srcRoi.height;
    const int blockWidth = BlockLength(width, dstRoiSize.width, xFactor);
    const int blockHeight = BlockLength(height, dstRoiSize.height, yFactor);
    if (blockWidth == 0 || blockHeight == 0) return ippStsResizeNoOperationErr;
    // A step is at least 3 * width <= INT_MAX, so these row lengths fit in int.
    if (!Addressable(srcRoi.y + height, srcStep, 3 * (srcRoi.x + width)) ||
        !Addressable(blockHeight, dstStep, 3 * blockWidth))
        return ippStsSizeErr;

    try {
        const uint8_t* region = pSrc + ptrdiff_t(srcRoi.y) * srcStep + ptrdiff_t(srcRoi.x) * 3;
        const Geometry geometry{region, srcStep, width, height, pDst, dstStep, blockWidth, blockHeight};
        if (interpolation == IPPI_INTER_SUPER) {
            if (kernels.reduce && ReduceExactly(*kernels.reduce, geometry, xFactor, yFactor)) return ippStsNoErr;
            return AreaAverage(kernels, geometry, xFactor, yFactor);
        }
        return Bilinear(kernels, geometry, xFactor, yFactor);
    } catch (const std::bad_alloc&) {
        return ippStsMemAllocErr;
    } catch (const std::length_error&) {
        return ippStsMemAllocErr;
    }
}

} // namespace zelo::imaging
