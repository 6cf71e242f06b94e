// Portable row kernels: the reference every vector path must match byte for byte.
#include "resize_kernels.h"

namespace zelo::imaging {
namespace {

void VerticalScalar(const uint8_t* const* rows, const int16_t* weights, int rowTaps, int16_t* work, int count)
{
    for (int i = 0; i < count; ++i)
        work[i] = VerticalElement(rows, weights, rowTaps, i);
}

void HorizontalScalar(const int16_t* work, const int32_t* offsets, const int16_t* weights, int colTaps,
                      uint8_t* out, int count)
{
    for (int dx = 0; dx < count; ++dx)
        HorizontalPixel(work, offsets[dx], weights + dx * colTaps, colTaps, out + 3 * dx);
}

} // namespace

const ResizeKernels kScalarKernels = {VerticalScalar, HorizontalScalar};

} // namespace zelo::imaging
