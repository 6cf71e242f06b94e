// The row kernels of the resize and the arithmetic that every code path
// shares. Both modes are separable and run in two steps with 16-bit
// intermediate values scaled by 128 (at most 255 * 128), weights that are
// non-negative 14-bit fixed point summing to 16384 per set, and a final
// rounding shift; no sum leaves 32 bits and no result leaves 0..255.
//
// Area average, rows first (each destination row averages many source rows):
//   work[i] = (sum over t of rowWeight[t] * row[t][i] + 64) >> 7
//   out[3 * dx + c] = (sum over t of colWeight[dx][t]
//                      * work[offset[dx] + 3 * t + c] + (1 << 20)) >> 21
// Bilinear, columns first (each resized source row serves several rows):
//   line[3 * dx + c] = (w0 * row[offset[dx] + c] + w1 * row[offset[dx] + 3 + c] + 64) >> 7
//   out[i] = (line0[i] + ((line1[i] - line0[i]) * 2f + (1 << 14)) >> 15 + 64) >> 7
// with f the weight of line1 (below 16384): the step between the lines is
// scaled as pmulhrsw does, so that every value fits in 16 bits.
// Tap counts of the area kernels are even: the vector paths take taps in
// pairs. Integer sums do not depend on their order, so a path that forms the
// same products gives the same bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zelo::imaging {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kWorkShift = 7; // work values carry 7 fraction bits
constexpr int kOutShift = kWeightBits + kWorkShift;

// rows[t] points at the first byte of the region in source row t; count bytes.
using VerticalKernel = void (*)(const uint8_t* const* rows, const int16_t* weights, int rowTaps, int16_t* work,
                                int count);
// offsets[dx] indexes work; colTaps weights per destination pixel; count pixels.
// work must hold 8 readable elements past offsets[dx] + 3 * (colTaps - 2).
using HorizontalKernel = void (*)(const int16_t* work, const int32_t* offsets, const int16_t* weights, int colTaps,
                                  uint8_t* out, int count);

// The columns of the bilinear step. Every pixel dx takes the source pixel
// pair at byte offsets[dx] with weights[2 dx], weights[2 dx + 1]. Vector paths
// may also take groups of groupPixels (2 to 4) pixels whose source bytes lie
// within one 16-byte load from groupStart[g]: 16-byte slot GroupSlot(g, k) of
// groupPatterns holds the pshufb pattern that spreads them into (left, right)
// 16-bit pairs for the group's channels 4k .. 4k + 3, the same slot of
// groupWeights (four 32-bit weight pairs) their weights; lanes past the
// group's channels are zero. groups is 0 when the pixels do not fit, or
// when chunks (below) serve instead.
struct LinearColumns {
    const int32_t* offsets;
    const int16_t* weights;
    int groups;
    int groupPixels;
    const int32_t* groupStart;
    const uint8_t* groupPatterns;
    const int32_t* groupWeights;
    // Chunks of eight consecutive line elements, 3 * count / 8 rounded up,
    // for paths with pshufb; 0 when some chunk does not fit. Chunk j's source
    // bytes lie within one 16-byte load from chunkStart[j]; the 16 bytes at
    // chunkLeft + 16 j spread its left bytes into zero-extended 16-bit lanes,
    // chunkRight's its right bytes, and chunkScale + 8 j holds 2 * w1 of each
    // lane. Elements past the line's are zero in all three. The weights of a
    // pair sum to kWeightOne, so that
    //   line = (a << 7) + (((b - a) << 7) * 2 w1 + (1 << 14)) >> 15
    // is the formula above, the step taken as pmulhrsw does.
    int chunks;
    const int32_t* chunkStart;
    const uint8_t* chunkLeft;
    const uint8_t* chunkRight;
    const int16_t* chunkScale;
};

// Slots of two neighbouring groups sit side by side, so that a 256-bit path
// loads one pattern (or weight vector) of both at once.
inline size_t GroupSlot(int group, int k) { return (size_t(group / 2) * 3 + size_t(k)) * 2 + size_t(group % 2); }

// row holds 16 readable bytes past every offset (every group and chunk
// starts at one); line holds 3 * count + 8 elements (vector paths write up to
// seven past the last pixel).
using LinearRowKernel = void (*)(const uint8_t* row, const LinearColumns& columns, int16_t* line, int count);
using BlendLinesKernel = void (*)(const int16_t* line0, const int16_t* line1, int16_t fraction, uint8_t* out,
                                  int count);

struct ReduceKernels; // resize_reduce.h

struct ResizeKernels {
    VerticalKernel vertical;
    HorizontalKernel horizontal;
    LinearRowKernel linearRow;
    BlendLinesKernel blendLines;
    const ReduceKernels* reduce; // exact reductions of the area average; null: the general path only
};

inline int16_t VerticalElement(const uint8_t* const* rows, const int16_t* weights, int rowTaps, int i) {
    int32_t sum = 0;
    for (int t = 0; t < rowTaps; ++t) sum += int32_t(weights[t]) * rows[t][i];
    return int16_t((sum + (1 << (kWorkShift - 1))) >> kWorkShift);
}

inline void HorizontalPixel(const int16_t* work, int32_t offset, const int16_t* weights, int colTaps, uint8_t* out) {
    for (int c = 0; c < 3; ++c) {
        int32_t sum = 0;
        for (int t = 0; t < colTaps; ++t) sum += int32_t(weights[t]) * work[offset + 3 * t + c];
        out[c] = uint8_t((sum + (1 << (kOutShift - 1))) >> kOutShift);
    }
}

inline void LinearRowPixel(const uint8_t* row, int32_t offset, const int16_t* weights, int16_t* line) {
    for (int c = 0; c < 3; ++c)
        line[c] = int16_t((int32_t(weights[0]) * row[offset + c] + int32_t(weights[1]) * row[offset + 3 + c] +
                           (1 << (kWorkShift - 1))) >>
                          kWorkShift);
}

inline uint8_t BlendElement(const int16_t* line0, const int16_t* line1, int16_t fraction, int i) {
    const int32_t step = (int32_t(line1[i] - line0[i]) * (2 * fraction) + (1 << 14)) >> 15;
    return uint8_t((line0[i] + step + (1 << (kWorkShift - 1))) >> kWorkShift);
}

extern const ResizeKernels kScalarKernels;
#ifdef ZELO_IMAGING_SIMD // x86 builds with GCC or Clang (see CMakeLists.txt)
extern const ResizeKernels kSse2Kernels;
extern const ResizeKernels kSsse3Kernels;
extern const ResizeKernels kAvx2Kernels;
#endif

} // namespace zelo::imaging
