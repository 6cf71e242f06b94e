// The renderer's typical resizes, measured by every resize benchmark: the
// native one against OpenCV and the Windows build's under Wine, so that
// their figures are for the same cases and can stand side by side.
#pragma once

namespace zelo::bench {

struct ResizeCase {
    const char* name;
    int srcWidth, srcHeight, dstWidth, dstHeight;
    bool super; // area average; otherwise bilinear
};

inline constexpr ResizeCase kResizeCases[] = {
    {"720x576_to_600x480_super", 720, 576, 600, 480, true},
    {"1920x1080_to_640x360_super", 1920, 1080, 640, 360, true}, // 3:1
    {"800x600_to_640x480_super", 800, 600, 640, 480, true},
    {"320x240_to_640x480_linear", 320, 240, 640, 480, false},
    {"176x144_to_293x240_linear", 176, 144, 293, 240, false},
    {"960x360_to_640x480_stretched_linear", 960, 360, 640, 480, false},
    {"640x480_to_1280x720_linear", 640, 480, 1280, 720, false},
    {"1280x720_to_640x360_super", 1280, 720, 640, 360, true},   // 2:1
    {"1920x1080_to_960x540_super", 1920, 1080, 960, 540, true}, // 2:1
    {"640x480_to_320x240_super", 640, 480, 320, 240, true},     // 2:1
    {"2560x1440_to_640x360_super", 2560, 1440, 640, 360, true}, // 4:1
};

// Rows padded to 4 bytes, as in a DIB.
inline int DibStride(int width) { return ((width * 24 + 31) / 32) * 4; }

} // namespace zelo::bench
