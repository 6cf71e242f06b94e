// Portable row kernels: the reference every vector path must match byte for byte.
#include "resize_kernels.h"
#include "resize_reduce.h"

namespace zelo::imaging {
namespace {

// With weights 8192, 8192 and bytes 10, 13 the sum is 188416, and (188416 + 64) >> 7 gives 1472,
// which is 11.5 * 128.
void VerticalScalar(const uint8_t* const* rows, const int16_t* weights, int rowTaps, int16_t* work, int count) {
    for (int i = 0; i < count; ++i) work[i] = VerticalElement(rows, weights, rowTaps, i);
}

// Weights lie colTaps per pixel, so pixel dx starts at dx * colTaps.
void HorizontalScalar(const int16_t* work, const int32_t* offsets, const int16_t* weights, int colTaps, uint8_t* out,
                      int count) {
    for (int dx = 0; dx < count; ++dx)
        HorizontalPixel(work, offsets[dx], weights + dx * colTaps, colTaps, out + 3 * dx);
}

void LinearRowScalar(const uint8_t* row, const LinearColumns& columns, int16_t* line, int count) {
    for (int dx = 0; dx < count; ++dx)
        LinearRowPixel(row, columns.offsets[dx], columns.weights + 2 * dx, line + 3 * dx);
}

// Here count is in channel elements, three per pixel. Values 1280 and 1664 with fraction 8192 give
// a step of 192, then (1280 + 192 + 64) >> 7 = 12.
void BlendLinesScalar(const int16_t* line0, const int16_t* line1, int16_t fraction, uint8_t* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = BlendElement(line0, line1, fraction, i);
}

} // namespace

// Initialised by position, so the order must follow the fields of ResizeKernels.
const ResizeKernels kScalarKernels = {VerticalScalar, HorizontalScalar, LinearRowScalar, BlendLinesScalar,
                                      &kScalarReduce};

} // namespace zelo::imaging
