#include "frame_fitting.h"

#include "ippi_resize.h"

bool FitFrame(int32_t srcWidth, int32_t srcHeight, int32_t camWidth, int32_t camHeight, int32_t dstStride,
              bool keepAspect, FrameFit* fit) {
    if (srcWidth <= 0 || srcHeight <= 0 || camWidth <= 0 || camHeight <= 0) return false;

    double x = static_cast<double>(camWidth) / srcWidth;
    double y = static_cast<double>(camHeight) / srcHeight;
    int64_t offset = 0;
    if (keepAspect) {
        // With positive sizes the reduced side stays within the camera frame,
        // so camWidth - srcWidth * y lies in [0, camWidth] and the truncation
        // to 32 bits is exact; the same holds for the rows.
        if (x - y > ASPECT_TOLERANCE) {
            x = y;
            int32_t columns = static_cast<int32_t>(camWidth - srcWidth * y) / 2;
            offset = static_cast<int64_t>(columns) * 3;
        } else if (y - x > ASPECT_TOLERANCE) {
            y = x;
            int32_t rows = static_cast<int32_t>(camHeight - srcHeight * x) / 2;
            offset = static_cast<int64_t>(rows) * dstStride;
        }
    }
    if (offset > INT32_MAX) return false;
    fit->xFactor = x;
    fit->yFactor = y;
    fit->offset = static_cast<int32_t>(offset);
    fit->interpolation = (x < 1.0 && y < 1.0) ? IPPI_INTER_SUPER : IPPI_INTER_LINEAR;
    return true;
}

bool FrameBufferLengthChecked(int32_t camWidth, int32_t camHeight, int32_t* length) {
    if (camWidth < 0 || camHeight < 0) return false;
    int64_t bytes = (static_cast<int64_t>(camWidth) + 3) * camHeight * 3;
    if (bytes > INT32_MAX) return false;
    *length = static_cast<int32_t>(bytes);
    return true;
}
