// De-interlacing of RGB24 frames by blending each inner row with its
// neighbours. Portable: no Windows header.
#pragma once

#include <stdint.h>

// Blends every inner row of the source frame into the destination frame,
// rows in increasing memory order; rows 0 and height - 1 are copied and the
// row padding of the destination is never written. Source and destination may
// be the same frame: then each row blends with the row just blended before it.
// A width or height below 1, or a stride shorter than 3 * width, touches no
// memory.
void DeinterlaceRgb24(uint8_t* pDst, const uint8_t* pSrc, int32_t width, int32_t height, int32_t stride);
