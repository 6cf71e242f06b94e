// Row and frame lengths of camera frames for the Windows tests, by the
// camera protocol's own formula, for sizes a test knows to be valid: a size
// the formula refuses fails the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "camera_protocol.h"

inline int32_t Stride(int32_t width) {
    int32_t stride = 0;
    EXPECT_TRUE(CameraRowLengthChecked(width, &stride)) << "width " << width;
    return stride;
}

inline int32_t FrameLength(int32_t width, int32_t height) {
    int32_t length = 0;
    EXPECT_TRUE(CameraFrameLengthChecked(width, height, &length)) << width << " x " << height;
    return length;
}
