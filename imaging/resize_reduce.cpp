/*
 * Shrinks an image block directly when every destination pixel covers a whole number of source
 * pixels on both axes. ReduceExactly gets the pair of steps through ExactReduction, then gives the
 * matching kernel one destination row at a time, with the source rows it covers. Without a match
 * it returns false before writing anything.
 */
#include "resize_reduce.h"

#include <cmath>
#include <cstddef>

#include "resize_engine.h"

namespace zelo::imaging {

int ExactStep(int source, int count, double factor) {
    // Negated so that a NaN factor is refused too.
    if (!(factor > 0.2 && factor <= 2.0)) return 0;
    const int k = int(std::lround(1.0 / factor));
    // Keeps every span inside the source: 101 pixels at factor 0.5 with count 50 give k = 2 and
    // use 100.
    if (k < 1 || k > 4 || int64_t(k) * count > source) return 0;
    // The span boundaries as AreaTaps computes them, d / factor.
    for (int d = 0; d <= count; ++d)
        if (d / factor != double(k) * d) return 0;
    return k;
}

Reduction ExactReduction(int width, int height, int blockWidth, int blockHeight, double xFactor, double yFactor) {
    const int kx = ExactStep(width, blockWidth, xFactor);
    if (kx == 0) return Reduction::None;
    const int ky = ExactStep(height, blockHeight, yFactor);
    for (int r = 0; r < kReductions; ++r)
        if (kReductionX[r] == kx && kReductionY[r] == ky) return Reduction(r);
    return Reduction::None;
}

bool ReduceExactly(const ReduceKernels& kernels, const Geometry& g, double xFactor, double yFactor) {
    const Reduction reduction = ExactReduction(g.width, g.height, g.blockWidth, g.blockHeight, xFactor, yFactor);
    if (reduction == Reduction::None) return false;
    const ReduceRowKernel kernel = kernels.rows[int(reduction)];
    const int ky = kReductionY[int(reduction)];
    // Four entries suffice, since ExactStep returns no step above 4.
    const uint8_t* rows[4];
    for (int dy = 0; dy < g.blockHeight; ++dy) {
        for (int t = 0; t < ky; ++t) rows[t] = g.region + ptrdiff_t(ky * dy + t) * g.srcStep;
        kernel(rows, g.dst + ptrdiff_t(dy) * g.dstStep, g.blockWidth);
    }
    return true;
}

namespace {

template <int kx, int ky>
void ReduceRowScalar(const uint8_t* const* rows, uint8_t* out, int count) {
    ReducePixels<kx, ky>(rows, out, 0, count);
}

} // namespace

// Indexed by int(Reduction), so the order must follow that enum.
const ReduceKernels kScalarReduce = {{ReduceRowScalar<2, 2>, ReduceRowScalar<3, 3>, ReduceRowScalar<4, 4>,
                                      ReduceRowScalar<2, 1>, ReduceRowScalar<1, 2>}};

} // namespace zelo::imaging
