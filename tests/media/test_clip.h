// The test clip: a moving pattern that looks interlaced, as a camera
// that takes its two fields at different moments would record it.
#pragma once

#include <stdint.h>

// Draws frame `index` of the clip into a bottom-up RGB24 frame (blue, green,
// red; rows padded to 4 bytes) of width x height. Colour bars with a grey ramp
// below them, the frame number as ten black or white blocks along the top,
// and a square that moves to the right by 16 pixels a frame. The odd picture
// lines show the square half a frame later than the even ones, so its edges
// comb.
void DrawClipFrame(uint8_t* pBits, int32_t width, int32_t height, int32_t index);
