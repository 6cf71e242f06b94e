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
int RoundHalfUp(double x)
{
    const int whole = int(x);
    return whole + (x - whole >= 0.5 ? 1 : 0);
}

int RoundUp(double x)
{
    const int whole = int(x);
    return whole + (whole < x ? 1 : 0);
}

// The kernels index the weights with int.
void Allocate(int count, int taps, AxisTaps& axis)
{
    if (int64_t(count) * taps > INT32_MAX)
        throw std::bad_alloc();
    axis.taps = taps;
    axis.first.assign(size_t(count), 0);
    axis.weights.assign(size_t(count) * size_t(taps), 0);
}

// Covered parts of the source indices that destination index d spans, as
// weights summing to kWeightOne, rounded by their running sum so that every
// weight is within one unit of exact. Returns the span without zero weights
// at either end; fills out (when given) with its weights.
int AreaSpan(int source, double factor, int d, int32_t& first, int16_t* out)
{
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
        if (weight != 0)
            span = kept;
    }
    return span;
}

} // namespace

int BlockLength(int source, int limit, double factor)
{
    const double sum = source * factor + 0.0000001;
    if (!(sum >= 0.5))
        return 0;
    if (sum >= limit)
        return limit;
    return std::max(1, int(sum));
}

void LinearTaps(int source, int count, double factor, AxisTaps& axis)
{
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

void AreaTaps(int source, int count, double factor, AxisTaps& axis)
{
    int widest = 1;
    int32_t first = 0;
    for (int d = 0; d < count; ++d)
        widest = std::max(widest, AreaSpan(source, factor, d, first, nullptr));
    Allocate(count, (widest + 1) & ~1, axis);
    for (int d = 0; d < count; ++d)
        AreaSpan(source, factor, d, axis.first[d], &axis.weights[size_t(d) * size_t(axis.taps)]);
}

namespace {

// Whether every group of pixels columns takes its source bytes from 16.
bool GroupsFit(const std::vector<int32_t>& offsets, int pixels)
{
    for (size_t first = 0; first + size_t(pixels) <= offsets.size(); first += size_t(pixels))
        if (offsets[first + size_t(pixels) - 1] - offsets[first] + 6 > 16)
            return false;
    return true;
}

} // namespace

void BuildLinearGroups(const std::vector<int32_t>& offsets, const AxisTaps& cols, LinearGroups& groups)
{
    // Four pixels fit when enlarging, fewer down to a factor of about 1/2.
    groups.count = 0;
    int pixels = 4;
    while (pixels >= 2 && !GroupsFit(offsets, pixels))
        --pixels;
    if (pixels < 2)
        return;
    const int count = int(offsets.size() / size_t(pixels));
    const size_t slots = GroupSlot(count + 1, 0); // whole pairs of groups
    groups.start.assign(size_t(count), 0);
    groups.patterns.assign(slots * 16, 0x80); // 0x80: pshufb writes a zero byte
    groups.weights.assign(slots * 4, 0);
    for (int g = 0; g < count; ++g) {
        const int32_t base = offsets[size_t(pixels * g)];
        groups.start[size_t(g)] = base;
        for (int channel = 0; channel < 3 * pixels; ++channel) {
            const int pixel = pixels * g + channel / 3;
            const size_t slot = GroupSlot(g, channel / 4);
            const size_t lane = size_t(channel % 4);
            const uint8_t left = uint8_t(offsets[size_t(pixel)] - base + channel % 3);
            groups.patterns[slot * 16 + lane * 4] = left;
            groups.patterns[slot * 16 + lane * 4 + 2] = uint8_t(left + 3);
            const uint16_t w0 = uint16_t(cols.weights[size_t(pixel) * 2]);
            const uint16_t w1 = uint16_t(cols.weights[size_t(pixel) * 2 + 1]);
            groups.weights[slot * 4 + lane] = int32_t(uint32_t(w0) | uint32_t(w1) << 16);
        }
    }
    groups.count = count;
    groups.pixels = pixels;
}

} // namespace zelo::imaging
