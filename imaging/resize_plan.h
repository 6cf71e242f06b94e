// Where the destination block samples the source along one axis, and with
// which weights (the fixed-point contract of resize_kernels.h).
#pragma once

#include <stdint.h>
#include <vector>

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

// The four-pixel groups of LinearColumns (resize_kernels.h) for the columns
// of a bilinear axis whose pixels take source bytes at offsets.
struct LinearGroups {
    int count = 0;
    int pixels = 0; // per group
    std::vector<int32_t> start;
    std::vector<uint8_t> patterns;
    std::vector<int32_t> weights;
};

// Throws std::bad_alloc when the tables cannot be had.
void BuildLinearGroups(const std::vector<int32_t>& offsets, const AxisTaps& cols, LinearGroups& groups);

} // namespace zelo::imaging
