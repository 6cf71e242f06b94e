// The two row kernels of the resize and the arithmetic that every code path
// shares. A destination row is made in two steps:
//   vertical:   work[i] = (sum over t of rowWeight[t] * row[t][i] + 64) >> 7
//               for every byte i of the source region's width (3 per pixel),
//               giving 16-bit values scaled by 128 (at most 255 * 128);
//   horizontal: out[3 * dx + c] = (sum over t of colWeight[dx][t]
//               * work[offset[dx] + 3 * t + c] + (1 << 20)) >> 21.
// Weights are non-negative, 14-bit fixed point, and each set sums to 16384,
// so no sum leaves 32 bits and no result leaves 0..255. Tap counts are even:
// the vector paths take taps in pairs. Integer sums do not depend on their
// order, so a path that forms the same products gives the same bytes.
#pragma once

#include <stdint.h>

namespace zelo::imaging {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kWorkShift = 7;  // work values carry 7 fraction bits
constexpr int kOutShift = kWeightBits + kWorkShift;

// rows[t] points at the first byte of the region in source row t; count bytes.
using VerticalKernel = void (*)(const uint8_t* const* rows, const int16_t* weights, int rowTaps,
                                int16_t* work, int count);
// offsets[dx] indexes work; colTaps weights per destination pixel; count pixels.
// work must hold 8 readable elements past offsets[dx] + 3 * (colTaps - 2).
using HorizontalKernel = void (*)(const int16_t* work, const int32_t* offsets, const int16_t* weights,
                                  int colTaps, uint8_t* out, int count);

struct ResizeKernels {
    VerticalKernel vertical;
    HorizontalKernel horizontal;
};

inline int16_t VerticalElement(const uint8_t* const* rows, const int16_t* weights, int rowTaps, int i)
{
    int32_t sum = 0;
    for (int t = 0; t < rowTaps; ++t)
        sum += int32_t(weights[t]) * rows[t][i];
    return int16_t((sum + (1 << (kWorkShift - 1))) >> kWorkShift);
}

inline void HorizontalPixel(const int16_t* work, int32_t offset, const int16_t* weights, int colTaps,
                            uint8_t* out)
{
    for (int c = 0; c < 3; ++c) {
        int32_t sum = 0;
        for (int t = 0; t < colTaps; ++t)
            sum += int32_t(weights[t]) * work[offset + 3 * t + c];
        out[c] = uint8_t((sum + (1 << (kOutShift - 1))) >> kOutShift);
    }
}

extern const ResizeKernels kScalarKernels;
#ifdef ZELO_IMAGING_SIMD // x86 builds with GCC or Clang (see CMakeLists.txt)
extern const ResizeKernels kSse2Kernels;
extern const ResizeKernels kSsse3Kernels;
extern const ResizeKernels kAvx2Kernels;
#endif

} // namespace zelo::imaging
