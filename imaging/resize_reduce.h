// Exact integer reductions of the area average: 2:1, 3:1 and 4:1 in both
// directions, and 2:1 in one direction with 1:1 in the other.
//
// When destination pixel d of an axis covers exactly the source pixels
// k d .. k d + k - 1 (d / factor is k d in double precision for every
// boundary, and the last span ends inside the source), AreaTaps gives every
// pixel of that axis the same weights, those of SpanWeights(k). A row kernel
// with those weights built in then forms the general path's sums, with its
// intermediate rounding, without the tables: its bytes are the general path's.
// With kx, ky of 1, 2 or 4 the two steps fold into one (the 16384 / k weights
// are powers of two, so the intermediate rounding drops nothing):
//   out = (sum of the kx * ky bytes + kx * ky / 2) / (kx * ky), truncated;
// 3:1 keeps both steps, weights 5461, 5462, 5461.
#pragma once

#include <stdint.h>

#include "resize_kernels.h"

namespace zelo::imaging {

struct Geometry;

enum class Reduction {
    Half,        // 2:1 both ways
    Third,       // 3:1 both ways
    Quarter,     // 4:1 both ways
    HalfColumns, // 2:1 across, rows kept
    HalfRows,    // 2:1 down, columns kept
    None,
};
constexpr int kReductions = int(Reduction::None);

// Source pixels per destination pixel across (x) and down (y).
constexpr int kReductionX[kReductions] = {2, 3, 4, 2, 1};
constexpr int kReductionY[kReductions] = {2, 3, 4, 1, 2};

// One destination row: rows[0 .. ky - 1] point at the first byte of the
// region in the ky source rows it averages; count pixels. Reads the first
// 3 * kx * count bytes of each row and writes the first 3 * count of out.
using ReduceRowKernel = void (*)(const uint8_t* const* rows, uint8_t* out, int count);

struct ReduceKernels {
    ReduceRowKernel rows[kReductions]; // indexed by Reduction
};

// The area weights of a span of k whole source pixels, k = 1 .. 4, as
// AreaTaps rounds them.
inline constexpr int16_t kSpanWeights[5][4] = {
    {0, 0, 0, 0}, {16384, 0, 0, 0}, {8192, 8192, 0, 0}, {5461, 5462, 5461, 0}, {4096, 4096, 4096, 4096}};

inline const int16_t* SpanWeights(int k) { return kSpanWeights[k]; }

// The destination pixel whose source bytes start at column byte at, by the
// general path's own element functions: the reference of every row kernel.
template <int kx, int ky>
inline void ReducePixel(const uint8_t* const* rows, int at, uint8_t* out) {
    int16_t work[3 * kx];
    for (int i = 0; i < 3 * kx; ++i) work[i] = VerticalElement(rows, SpanWeights(ky), ky, at + i);
    HorizontalPixel(work, 0, SpanWeights(kx), kx, out);
}

// Destination pixels first .. count - 1 of a row, one at a time.
template <int kx, int ky>
inline void ReducePixels(const uint8_t* const* rows, uint8_t* out, int first, int count) {
    for (int dx = first; dx < count; ++dx) ReducePixel<kx, ky>(rows, 3 * kx * dx, out + 3 * dx);
}

// k when the count destination pixels of an axis cover whole spans of k
// source pixels (k = 1 .. 4) exactly where AreaTaps puts them; otherwise 0.
int ExactStep(int source, int count, double factor);

// The reduction whose row kernel gives this block, or Reduction::None.
Reduction ExactReduction(int width, int height, int blockWidth, int blockHeight, double xFactor, double yFactor);

// Writes the block with the row kernel of its reduction and returns true, or
// returns false, writing nothing, when no reduction serves it.
bool ReduceExactly(const ReduceKernels& kernels, const Geometry& g, double xFactor, double yFactor);

extern const ReduceKernels kScalarReduce;
#ifdef ZELO_IMAGING_SIMD
extern const ReduceKernels kSse2Reduce;
extern const ReduceKernels kSsse3Reduce;
extern const ReduceKernels kAvx2Reduce;
#endif

} // namespace zelo::imaging
