// RGB24 resize of packed 8-bit three-channel images, with bilinear and
// super-sampling interpolation, and its processor dispatch. Portable: no
// Windows header.
#pragma once

#include <stdint.h>

typedef uint8_t Ipp8u;
typedef int IppStatus;

typedef struct IppiSize {
    int width;
    int height;
} IppiSize;

typedef struct IppiRect {
    int x;
    int y;
    int width;
    int height;
} IppiRect;

enum {
    IPPI_INTER_LINEAR = 2, // bilinear
    IPPI_INTER_SUPER = 8,  // super-sampling: area average, for reductions
};

enum {
    ippStsNoErr = 0,
    ippStsSizeErr = -6, // a size <= 0, or srcRoi not inside srcSize
    ippStsNullPtrErr = -8,
    ippStsMemAllocErr = -9,           // no memory for the coefficient tables or a work row
    ippStsResizeFactorErr = -23,      // a factor <= 0, NaN or infinite
    ippStsInterpolationErr = -22,     // neither IPPI_INTER_LINEAR nor IPPI_INTER_SUPER
    ippStsResizeNoOperationErr = -24, // the block would be less than half a pixel wide or high
    ippStsStepErr = -14,              // a step shorter than its image's row
    ippStsNotSupportedCpu = -9002,    // a code path asked for by name that this processor lacks
};

#ifdef __cplusplus
extern "C" {
#endif

// Scales the region srcRoi of pSrc (srcSize, rows srcStep bytes apart) by
// xFactor and yFactor into pDst (rows dstStep bytes apart). It writes one
// block of min(dstRoiSize.width, trunc(srcRoi.width * xFactor + 1e-7)) columns
// by the same rule in rows, starting at pDst, and nothing outside it; a count
// that truncates to 0 but is at least 0.5 becomes 1, below 0.5 the call fails.
// Rows are taken and written in memory order.
IppStatus ippiResize_8u_C3R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst, int dstStep,
                            IppiSize dstRoiSize, double xFactor, double yFactor, int interpolation);

// Chooses the fastest code path the processor supports. Calling it again makes
// the same choice; results are identical on every path.
IppStatus ippStaticInit(void);

#ifdef __cplusplus
}
#endif
