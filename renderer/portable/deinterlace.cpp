#include "deinterlace.h"

#include <stddef.h>
#include <string.h>

#if defined(__i386__) || defined(__x86_64__)
#define ZELO_DEINTERLACE_X86 1
#endif

namespace {

constexpr uint32_t HALF_MASK = 0x7F7F7F;
constexpr uint32_t LOW_BIT_MASK = 0x010101;

// The three bytes at p in the low three bytes of a word. Never reads a fourth
// byte: the last pixel of a frame without padding ends the frame.
inline uint32_t LoadPixel(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }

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
void BlendPixels(uint8_t* pDst, const uint8_t* pPrev, const uint8_t* pCur, const uint8_t* pNext, size_t begin,
                 size_t length) {
    for (size_t i = begin; i < length; i += 3) {
        StorePixel(pDst + i, BlendPixel(LoadPixel(pPrev + i), LoadPixel(pCur + i), LoadPixel(pNext + i)));
    }
}

#ifdef ZELO_DEINTERLACE_X86
// Vector paths apply the same rule to whole vectors of bytes, never loading or
// storing outside [0, length) of a row. ZELO_DEINTERLACE_WIDEST caps the widest
// path built (64, 32, 16 or 0 bytes) so that tests can run each path on any
// machine.
#ifndef ZELO_DEINTERLACE_WIDEST
#define ZELO_DEINTERLACE_WIDEST 64
#endif

typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint8_t Bytes32 __attribute__((vector_size(32)));
typedef uint8_t Bytes64 __attribute__((vector_size(64)));

// Blends the row in blocks of three vectors, a whole number of pixels, and
// returns how many bytes it did. Inlined into a caller built for the vector's
// instruction set.
template <typename V>
__attribute__((always_inline)) inline size_t BlendVectors(uint8_t* pDst, const uint8_t* pPrev, const uint8_t* pCur,
                                                          const uint8_t* pNext, size_t length) {
    constexpr size_t BLOCK = 3 * sizeof(V);
    size_t i = 0;
    for (; i + BLOCK <= length; i += BLOCK) {
        for (size_t k = i; k < i + BLOCK; k += sizeof(V)) {
            V p, c, n;
            memcpy(&p, pPrev + k, sizeof(V));
            memcpy(&c, pCur + k, sizeof(V));
            memcpy(&n, pNext + k, sizeof(V));
            const V t = (n >> 1) + (p >> 1) + (p & c & 1);
            const V result = (t >> 1) + (c >> 1);
            memcpy(pDst + k, &result, sizeof(V));
        }
    }
    return i;
}

__attribute__((target("sse2"))) size_t BlendRowSse2(uint8_t* pDst, const uint8_t* pPrev, const uint8_t* pCur,
                                                    const uint8_t* pNext, size_t length) {
    return BlendVectors<Bytes16>(pDst, pPrev, pCur, pNext, length);
}

__attribute__((target("avx2"))) size_t BlendRowAvx2(uint8_t* pDst, const uint8_t* pPrev, const uint8_t* pCur,
                                                    const uint8_t* pNext, size_t length) {
    return BlendVectors<Bytes32>(pDst, pPrev, pCur, pNext, length);
}

__attribute__((target("avx512bw"))) size_t BlendRowAvx512(uint8_t* pDst, const uint8_t* pPrev, const uint8_t* pCur,
                                                          const uint8_t* pNext, size_t length) {
    return BlendVectors<Bytes64>(pDst, pPrev, pCur, pNext, length);
}

size_t BlendRowNone(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, size_t) { return 0; }

using BlendRowFn = size_t (*)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, size_t);

BlendRowFn ChooseBlendRow() {
    __builtin_cpu_init();
    if (ZELO_DEINTERLACE_WIDEST >= 64 && __builtin_cpu_supports("avx512bw")) return BlendRowAvx512;
    if (ZELO_DEINTERLACE_WIDEST >= 32 && __builtin_cpu_supports("avx2")) return BlendRowAvx2;
    if (ZELO_DEINTERLACE_WIDEST >= 16 && __builtin_cpu_supports("sse2")) return BlendRowSse2;
    return BlendRowNone;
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
    static const BlendRowFn s_pBlendRow = ChooseBlendRow();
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
        done = s_pBlendRow(pRow, pPrev, pCur, pNext, length);
#endif
        BlendPixels(pRow, pPrev, pCur, pNext, done, length);
    }
}
