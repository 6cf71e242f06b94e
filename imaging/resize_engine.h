// The resize itself: argument checks, the block, the coefficient tables and
// the row loop, run on the row kernels of one code path.
#pragma once

#include "ippi_resize.h"
#include "resize_kernels.h"

namespace zelo::imaging {

// The checked arguments: the source region's first byte and size, and the
// destination block.
struct Geometry {
    const uint8_t* region;
    int srcStep;
    int width;
    int height;
    uint8_t* dst;
    int dstStep;
    int blockWidth;
    int blockHeight;
};

// Runs on the row kernels of one code path, and on its exact-reduction
// kernels (resize_reduce.h) where they serve the block.
IppStatus ResizeRgb24(const ResizeKernels& kernels, const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi,
                      Ipp8u* pDst, int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor, int interpolation);

} // namespace zelo::imaging
