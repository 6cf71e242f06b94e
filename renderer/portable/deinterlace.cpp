#include "deinterlace.h"

#include <stddef.h>
#include <string.h>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define ZELO_DEINTERLACE_X86 1
#endif

namespace {

constexpr uint32_t HALF_MASK = 0x7F7F7F;
constexpr uint32_t LOW_BIT_MASK = 0x010101;

// The three bytes at p in the low three bytes of a word. Never reads a fourth
// byte: the last pixel of a frame without padding ends the frame.
inline uint32_t LoadPixel(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}

inline void StorePixel(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}

// Each byte of t is at most 127 + 127 + 1 and each byte of the result at most
// 127 + 127, so no byte carries into its neighbour.
inline uint32_t BlendPixel(uint32_t p, uint32_t c, uint32_t n) {
    const uint32_t t = ((n >> 1) & HALF_MASK) + ((p >> 1) & HALF_MASK) + (p & c & LOW_BIT_MASK);
    return ((t >> 1) & HALF_MASK) + ((c >> 1) & HALF_MASK);
}

// Blends bytes [begin, length) of one row; length - begin is a whole number of pixels.
void BlendPixels(uint8_t* pDst, const uint8_t* pPrev, const uint8_t* pCur, const uint8_t* pNext,
                 size_t begin, size_t length) {
    for (size_t i = begin; i < length; i += 3) {
        StorePixel(pDst + i, BlendPixel(LoadPixel(pPrev + i), LoadPixel(pCur + i), LoadPixel(pNext + i)));
    }
}

#ifdef ZELO_DEINTERLACE_X86
// The same rule sixteen bytes at a time; the byte-wise halving is a 16-bit
// shift whose carried-in top bit the mask removes.
__attribute__((target("sse2"))) inline __m128i BlendVector(__m128i p, __m128i c, __m128i n) {
    const __m128i half = _mm_set1_epi8(0x7F);
    const __m128i low = _mm_set1_epi8(0x01);
    const __m128i t = _mm_add_epi8(_mm_add_epi8(_mm_and_si128(_mm_srli_epi16(n, 1), half),
                                                _mm_and_si128(_mm_srli_epi16(p, 1), half)),
                                   _mm_and_si128(_mm_and_si128(p, c), low));
    return _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(t, 1), half), _mm_and_si128(_mm_srli_epi16(c, 1), half));
}

// Blends the row in blocks of 48 bytes (16 pixels), loading and storing only
// inside [0, length); returns how many bytes it did, a whole number of pixels.
__attribute__((target("sse2"))) size_t BlendVectors(uint8_t* pDst, const uint8_t* pPrev, const uint8_t* pCur,
                                                    const uint8_t* pNext, size_t length) {
    size_t i = 0;
    for (; i + 48 <= length; i += 48) {
        for (size_t k = i; k < i + 48; k += 16) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pPrev + k));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pCur + k));
            const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pNext + k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + k), BlendVector(p, c, n));
        }
    }
    return i;
}

bool HasSse2() {
#ifdef __SSE2__
    return true;
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
#endif
}
#endif

} // namespace

void DeinterlaceRgb24(uint8_t* pDst, const uint8_t* pSrc, int32_t width, int32_t height, int32_t stride) {
    if (width < 1 || height < 1 || int64_t(stride) < int64_t(width) * 3) {
        return;
    }
    const size_t length = size_t(width) * 3;
    const size_t step = size_t(stride);
    const size_t last = size_t(height - 1) * step;

    // In place the copies are no-ops; memmove keeps them defined.
    memmove(pDst, pSrc, length);
    memmove(pDst + last, pSrc + last, length);

#ifdef ZELO_DEINTERLACE_X86
    static const bool s_bVectors = HasSse2();
#endif
    // Rows go up in memory order, reading the source's previous row after it
    // was written: in place that row is the one just blended.
    for (int32_t r = 1; r < height - 1; ++r) {
        const size_t row = size_t(r) * step;
        uint8_t* pRow = pDst + row;
        const uint8_t* pCur = pSrc + row;
        const uint8_t* pPrev = pCur - step;
        const uint8_t* pNext = pCur + step;
        size_t done = 0;
#ifdef ZELO_DEINTERLACE_X86
        if (s_bVectors) {
            done = BlendVectors(pRow, pPrev, pCur, pNext, length);
        }
#endif
        BlendPixels(pRow, pPrev, pCur, pNext, done, length);
    }
}
