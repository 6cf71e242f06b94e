// Geometry of fitting one RGB24 frame to the camera's output size: the scale
// factors handed to the resize, the byte offset of the picture in the camera
// frame buffer (the black bars before it), and the interpolation mode.
// Portable: no Windows header.
#pragma once

#include <stdint.h>

// Bars are made only when the two scale factors differ by more than this.
constexpr double ASPECT_TOLERANCE = 0.01;

struct FrameFit {
    double xFactor;    // camera width / frame width, after the keep-aspect rule
    double yFactor;    // camera height / frame height, after the keep-aspect rule
    int32_t offset;    // bytes from the start of the frame buffer to the picture
    int interpolation; // IPPI_INTER_SUPER when both factors are below 1, else IPPI_INTER_LINEAR
};

// Fits a srcWidth x srcHeight frame to a camWidth x camHeight camera frame
// whose rows are dstStride bytes apart. With keepAspect the larger factor is
// reduced to the smaller one when they differ by more than ASPECT_TOLERANCE,
// and the picture is centred with bars on both sides. Returns false, leaving
// *fit unwritten, when a size is not positive (there is nothing to scale) or
// the offset does not fit in a signed 32-bit count.
bool FitFrame(int32_t srcWidth, int32_t srcHeight, int32_t camWidth, int32_t camHeight, int32_t dstStride,
              bool keepAspect, FrameFit* fit);

// Length in bytes of the camera frame buffer, (width + 3) * height * 3, which
// holds one camera frame at the camera stride. Returns false when a dimension
// is negative or the length does not fit in a signed 32-bit count.
bool FrameBufferLengthChecked(int32_t camWidth, int32_t camHeight, int32_t* length);
