// The resize itself: argument checks, the block, the coefficient tables and
// the row loop, run on the row kernels of one code path.
#pragma once

#include "ippi_resize.h"
#include "resize_kernels.h"

namespace zelo::imaging {

IppStatus ResizeRgb24(const ResizeKernels& kernels, const Ipp8u* pSrc, IppiSize srcSize, int srcStep,
                      IppiRect srcRoi, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize, double xFactor,
                      double yFactor, int interpolation);

} // namespace zelo::imaging
