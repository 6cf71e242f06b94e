// Processor dispatch of the resize. ippStaticInit picks the fastest path that
// the processor supports; ippiResize_8u_C3R runs on it (choosing it first when
// nobody did). Tests and benchmarks can run one path by name.
#pragma once

#include "ippi_resize.h"

namespace zelo::imaging {

enum class ResizePath { Scalar, Sse2, Ssse3, Avx2 };

const char* ResizePathName(ResizePath path);
bool IsResizePathSupported(ResizePath path);
// The path that ippStaticInit chooses on this processor.
ResizePath FastestResizePath();

IppStatus ResizeOnPath(ResizePath path, const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst,
                       int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor, int interpolation);

// ResizeOnPath without the exact-reduction kernels: the general path, whose
// bytes those kernels must give.
IppStatus ResizeOnPathGeneral(ResizePath path, const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi,
                              Ipp8u* pDst, int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor,
                              int interpolation);

} // namespace zelo::imaging
