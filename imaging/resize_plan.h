// Where the destination block samples the source along one axis, and with
// which weights (the fixed-point contract of resize_kernels.h).
#pragma once

#include <stdint.h>
#include <vector>

#include "resize_kernels.h"

namespace zelo::imaging {

// Destination pixels along one axis: trunc(source * factor + 1e-7), at most
// limit; 1 where that truncates to 0 although the sum is at least 0.5; 0 (no
// block at all) below 0.5.
int BlockLength(int source, int limit, double factor);

// For every destination index d: taps weights starting at source index
// first[d]; taps is even, and weights past a short span are 0 with indices
// that may run past the source (the caller clamps or pads).
struct AxisTaps {
    int taps = 0;
    std::vector<int32_t> first;
    std::vector<int16_t> weights; // count * taps
};

// Bilinear: centres aligned, source = (d + 0.5) / factor - 0.5, clamped to the
// edges. Throws std::bad_alloc when the tables cannot be had.
void LinearTaps(int source, int count, double factor, AxisTaps& axis);

// Area average: d covers [d / factor, (d + 1) / factor) of the source, each
// source index weighted by the part of it that is covered. Throws as above.
void AreaTaps(int source, int count, double factor, AxisTaps& axis);

// The tables of LinearColumns (resize_kernels.h) for count pixels of a
// bilinear axis, pixel dx taking the source bytes at offsets[dx] with the
// weights weights[2 dx], weights[2 dx + 1]; columns points into the vectors.
struct LinearTable {
    std::vector<int32_t> offsets;
    std::vector<int32_t> groupStart;
    std::vector<uint8_t> groupPatterns;
    std::vector<int32_t> groupWeights;
    std::vector<int32_t> chunkStart;
    std::vector<uint8_t> chunkLeft;
    std::vector<uint8_t> chunkRight;
    std::vector<int16_t> chunkScale;
    LinearColumns columns{};
};

// Throws std::bad_alloc when the tables cannot be had.
void BuildLinearTable(const int32_t* offsets, const int16_t* weights, int count, LinearTable& table);

} // namespace zelo::imaging
