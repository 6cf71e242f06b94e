// Fits frames of arbitrary sizes to arbitrary camera sizes. The fit itself
// must be free of undefined behaviour for any input; for small sizes the
// resize then writes the picture, at the fitted offset, into a heap buffer of
// exactly the frame buffer's length, so AddressSanitizer reports any write
// outside it, and the rows before the picture must stay black.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "camera_protocol.h"
#include "frame_fitting.h"
#include "ippi_resize.h"

namespace {

int32_t Take(const uint8_t*& data, size_t& size) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && size > 0; ++i, --size) v = (v << 8) | *data++;
    return static_cast<int32_t>(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t srcWidth = Take(data, size);
    const int32_t srcHeight = Take(data, size);
    const int32_t camWidth = Take(data, size);
    const int32_t camHeight = Take(data, size);
    const bool keepAspect = size > 0 && (*data & 1);

    int32_t stride = 0;
    FrameFit fit{};
    if (CameraRowLengthChecked(camWidth, &stride)) {
        FitFrame(srcWidth, srcHeight, camWidth, camHeight, stride, keepAspect, &fit);
    }

    // Small sizes: run the resize into an exactly sized buffer.
    const int32_t w = srcWidth & 0x3F, h = srcHeight & 0x3F, cw = camWidth & 0x7F, ch = camHeight & 0x7F;
    int32_t dstStride = 0, length = 0, srcLength = 0, srcStride = 0;
    if (!CameraRowLengthChecked(cw, &dstStride) || !FrameBufferLengthChecked(cw, ch, &length)) return 0;
    if (!CameraRowLengthChecked(w, &srcStride) || !CameraFrameLengthChecked(w, h, &srcLength)) return 0;
    if (!FitFrame(w, h, cw, ch, dstStride, keepAspect, &fit)) return 0;
    if (fit.offset < 0 || fit.offset >= length) __builtin_trap();

    std::vector<uint8_t> source(static_cast<size_t>(srcLength), 0x80);
    std::vector<uint8_t> buffer(static_cast<size_t>(length), 0);
    ippiResize_8u_C3R(source.data(), IppiSize{w, h}, srcStride, IppiRect{0, 0, w, h}, buffer.data() + fit.offset,
                      dstStride, IppiSize{cw, ch}, fit.xFactor, fit.yFactor, fit.interpolation);
    // The bar before the picture: whole rows below it, or the first columns
    // of every row.
    if (fit.offset >= dstStride) {
        for (int32_t i = 0; i < fit.offset; ++i) {
            if (buffer[i] != 0) __builtin_trap();
        }
    } else {
        for (int32_t y = 0; y < ch; ++y) {
            for (int32_t i = 0; i < fit.offset; ++i) {
                if (buffer[static_cast<size_t>(y) * dstStride + i] != 0) __builtin_trap();
            }
        }
    }
    return 0;
}
