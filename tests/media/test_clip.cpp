/*
 * Computes every pixel from the frame index and its position, with no state between calls, so
 * frames can be drawn in any order and come out the same. DrawClipFrame places the square anew for
 * each line, and PixelAt tests counter strip, square, ramp and bars in that order, the first match
 * winning.
 */
#include "test_clip.h"

#include "camera_protocol.h"

namespace {

struct Bgr {
    uint8_t b, g, r;
};

// Seventy-five percent colour bars, left to right.
const Bgr kBars[8] = {
    {191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0}, {191, 0, 191}, {0, 0, 191}, {191, 0, 0}, {0, 0, 0},
};

constexpr int32_t kCounterBits = 10;
constexpr int32_t kSquareSize = 120;
constexpr int32_t kStepPerFrame = 16; // pixels; each field moves half of it

Bgr PixelAt(int32_t x, int32_t y, int32_t width, int32_t height, int32_t index, int32_t squareLeft) {
    const int32_t counterRows = height / 16;
    if (y < counterRows) {
        // The leftmost block is the highest of the ten bits: index 5 lights blocks 7 and 9, and
        // index 1024 looks like 0 again.
        const int32_t bit = x * kCounterBits / width;
        const bool set = (index >> (kCounterBits - 1 - bit)) & 1;
        const uint8_t v = set ? 255 : 16;
        return {v, v, v};
    }
    const int32_t squareTop = (height - kSquareSize) / 2;
    if (x >= squareLeft && x < squareLeft + kSquareSize && y >= squareTop && y < squareTop + kSquareSize) {
        const bool border = x < squareLeft + 8 || x >= squareLeft + kSquareSize - 8 || y < squareTop + 8 ||
                            y >= squareTop + kSquareSize - 8;
        return border ? Bgr{0, 0, 0} : Bgr{255, 255, 255};
    }
    if (y >= height * 3 / 4) {
        const uint8_t v = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
        return {v, v, v};
    }
    return kBars[x * 8 / width];
}

} // namespace

void DrawClipFrame(uint8_t* pBits, int32_t width, int32_t height, int32_t index) {
    int32_t stride = 0;
    if (pBits == nullptr || width < 1 || height < 1 || !CameraRowLengthChecked(width, &stride)) return;
    const int32_t travel = width + kSquareSize;
    for (int32_t y = 0; y < height; ++y) {
        // Odd lines belong to the later field.
        const int32_t moved = index * kStepPerFrame + (y & 1) * (kStepPerFrame / 2);
        // Runs from -120, just off the left edge, to width - 1, then wraps. At width 640 the cycle
        // is 760 pixels: even lines of frame 47 have it at 632, those of frame 48 at -112.
        const int32_t squareLeft = moved % travel - kSquareSize;
        uint8_t* pRow = pBits + static_cast<size_t>(height - 1 - y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            const Bgr px = PixelAt(x, y, width, height, index, squareLeft);
            pRow[3 * x] = px.b;
            pRow[3 * x + 1] = px.g;
            pRow[3 * x + 2] = px.r;
        }
    }
}
