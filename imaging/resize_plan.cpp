#include "resize_plan.h"

#include <algorithm>
#include <new>

#include "resize_kernels.h"

namespace zelo::imaging {
namespace {

// std::lround and std::ceil for values from 0 to INT_MAX, exact in double
// arithmetic (x - trunc(x) loses nothing there). The library's versions are
// calls, and in 32-bit builds go through the x87 unit, changing its control
// word twice each time: most of the cost of building the tables.
int RoundHalfUp(double x) {
    const int whole = int(x);
    return whole + (x - whole >= 0.5 ? 1 : 0);
}

int RoundUp(double x) {
    const int whole = int(x);
    return whole + (whole < x ? 1 : 0);
}

// The kernels index the weights with int.
void Allocate(int count, int taps, AxisTaps& axis) {
    if (int64_t(count) * taps > INT32_MAX) throw std::bad_alloc();
    axis.taps = taps;
    axis.first.assign(size_t(count), 0);
    axis.weights.assign(size_t(count) * size_t(taps), 0);
}

// Covered parts of the source indices that destination index d spans, as
// weights summing to kWeightOne, rounded by their running sum so that every
// weight is within one unit of exact. Returns the span without zero weights
// at either end; fills out (when given) with its weights.
int AreaSpan(int source, double factor, int d, int32_t& first, int16_t* out) {
    const double begin = d / factor;
    const double end = std::min(double(source), (d + 1) / factor);
    const int lo = int(begin);
    const int hi = std::min(source, RoundUp(end));
    const double covered = end - begin;
    double running = 0.0;
    int previous = 0;
    int kept = 0;
    int span = 0;
    first = lo;
    for (int s = lo; s < hi; ++s) {
        running += std::min(end, s + 1.0) - std::max(begin, double(s));
        const int upto = s + 1 == hi ? kWeightOne : RoundHalfUp(running / covered * kWeightOne);
        const int weight = std::min(upto, kWeightOne) - previous;
        previous += weight;
        if (kept == 0 && weight == 0) {
            first = s + 1;
            continue;
        }
        if (out && weight != 0) // the table is zeroed; trailing zeros lie past its taps
            out[kept] = int16_t(weight);
        ++kept;
        if (weight != 0) span = kept;
    }
    return span;
}

} // namespace

int BlockLength(int source, int limit, double factor) {
    const double sum = source * factor + 0.0000001;
    if (!(sum >= 0.5)) return 0;
    if (sum >= limit) return limit;
    return std::max(1, int(sum));
}

void LinearTaps(int source, int count, double factor, AxisTaps& axis) {
    Allocate(count, 2, axis);
    for (int d = 0; d < count; ++d) {
        const double at = (d + 0.5) / factor - 0.5;
        int index = 0;
        int fraction = 0;
        if (at >= source - 1) {
            index = source - 1;
        } else if (at > 0) {
            index = int(at);
            fraction = RoundHalfUp((at - index) * kWeightOne);
            if (fraction == kWeightOne) {
                ++index;
                fraction = 0;
            }
        }
        axis.first[d] = index;
        axis.weights[size_t(d) * 2] = int16_t(kWeightOne - fraction);
        axis.weights[size_t(d) * 2 + 1] = int16_t(fraction);
    }
}

void AreaTaps(int source, int count, double factor, AxisTaps& axis) {
    int widest = 1;
    int32_t first = 0;
    for (int d = 0; d < count; ++d) widest = std::max(widest, AreaSpan(source, factor, d, first, nullptr));
    Allocate(count, (widest + 1) & ~1, axis);
    for (int d = 0; d < count; ++d)
        AreaSpan(source, factor, d, axis.first[d], &axis.weights[size_t(d) * size_t(axis.taps)]);
}

namespace {

// Whether every group of pixels columns takes its source bytes from 16.
bool GroupsFit(const int32_t* offsets, int count, int pixels) {
    for (int first = 0; first + pixels <= count; first += pixels)
        if (offsets[first + pixels - 1] - offsets[first] + 6 > 16) return false;
    return true;
}

void BuildGroups(const int32_t* offsets, const int16_t* weights, int count, LinearTable& table) {
    // Four pixels fit when enlarging, fewer down to a factor of about 1/2.
    int pixels = 4;
    while (pixels >= 2 && !GroupsFit(offsets, count, pixels)) --pixels;
    if (pixels < 2) return;
    const int groups = count / pixels;
    const size_t slots = GroupSlot(groups + 1, 0); // whole pairs of groups
    table.groupStart.assign(size_t(groups), 0);
    table.groupPatterns.assign(slots * 16, 0x80); // 0x80: pshufb writes a zero byte
    table.groupWeights.assign(slots * 4, 0);
    for (int g = 0; g < groups; ++g) {
        const int32_t base = offsets[pixels * g];
        table.groupStart[size_t(g)] = base;
        for (int channel = 0; channel < 3 * pixels; ++channel) {
            const int pixel = pixels * g + channel / 3;
            const size_t slot = GroupSlot(g, channel / 4);
            const size_t lane = size_t(channel % 4);
            const uint8_t left = uint8_t(offsets[pixel] - base + channel % 3);
            table.groupPatterns[slot * 16 + lane * 4] = left;
            table.groupPatterns[slot * 16 + lane * 4 + 2] = uint8_t(left + 3);
            const uint16_t w0 = uint16_t(weights[pixel * 2]);
            const uint16_t w1 = uint16_t(weights[pixel * 2 + 1]);
            table.groupWeights[slot * 4 + lane] = int32_t(uint32_t(w0) | uint32_t(w1) << 16);
        }
    }
    table.columns.groups = groups;
    table.columns.groupPixels = pixels;
}

// Eight elements a chunk: the line's elements 8 j .. 8 j + 7, loaded from the
// first byte of the pixel that element 8 j belongs to. Leaves the chunks out
// when one does not fit in its load or a pair of weights does not sum to one.
void BuildChunks(const int32_t* offsets, const int16_t* weights, int count, LinearTable& table) {
    const int elements = 3 * count;
    const int chunks = (elements + 7) / 8;
    const size_t whole = size_t(chunks + 1) & ~size_t(1); // pairs, for 256-bit loads
    table.chunkStart.assign(whole, 0);
    table.chunkLeft.assign(whole * 16, 0x80);
    table.chunkRight.assign(whole * 16, 0x80);
    table.chunkScale.assign(whole * 8, 0);
    for (int j = 0; j < chunks; ++j) {
        const int32_t base = offsets[8 * j / 3];
        table.chunkStart[size_t(j)] = base;
        for (int lane = 0; lane < 8 && 8 * j + lane < elements; ++lane) {
            const int element = 8 * j + lane;
            const int pixel = element / 3;
            const int left = offsets[pixel] + element % 3 - base;
            if (left + 3 > 15 || weights[2 * pixel] + weights[2 * pixel + 1] != kWeightOne) return;
            const size_t at = size_t(16 * j + 2 * lane);
            table.chunkLeft[at] = uint8_t(left);
            table.chunkLeft[at + 1] = 0x80;
            table.chunkRight[at] = uint8_t(left + 3);
            table.chunkRight[at + 1] = 0x80;
            table.chunkScale[size_t(8 * j + lane)] = int16_t(2 * weights[2 * pixel + 1]);
        }
    }
    table.columns.chunks = chunks;
}

} // namespace

void BuildLinearTable(const int32_t* offsets, const int16_t* weights, int count, LinearTable& table) {
    table.offsets.assign(offsets, offsets + count);
    table.columns = LinearColumns{};
    if (count > 0) {
        // The paths that take chunks take them before groups.
        BuildChunks(offsets, weights, count, table);
        if (table.columns.chunks == 0) BuildGroups(offsets, weights, count, table);
    }
    LinearColumns& c = table.columns;
    c.offsets = table.offsets.data();
    c.weights = weights;
    c.groupStart = table.groupStart.data();
    c.groupPatterns = table.groupPatterns.data();
    c.groupWeights = table.groupWeights.data();
    c.chunkStart = table.chunkStart.data();
    c.chunkLeft = table.chunkLeft.data();
    c.chunkRight = table.chunkRight.data();
    c.chunkScale = table.chunkScale.data();
}

} // namespace zelo::imaging
