// Vector row kernels of the exact reductions (resize_reduce.h) for x86: SSE2,
// SSSE3 and AVX2, built as resize_kernels_x86.cpp is: a target attribute on
// every function, the stack realigned on entry, unaligned image accesses.
// Loads stay inside the 3 * kx * count bytes of each row and stores inside
// the 3 * count bytes of the destination row; the pixels that a vector does
// not fit are finished by the scalar reference.
#include <immintrin.h>
#include <string.h>

#include <algorithm>

#include "resize_reduce.h"

#define ZELO_KERNEL(isa) __attribute__((target(isa), force_align_arg_pointer))
#define ZELO_HELPER(isa) static inline __attribute__((target(isa), always_inline))

namespace zelo::imaging {
namespace {

constexpr int Log2(int n) { return n > 1 ? 1 + Log2(n / 2) : 0; }

// Two 16-bit weights as one 32-bit lane, the first for the even element of a
// multiply-add pair.
constexpr int32_t WeightPair(int first, int second) {
    return int32_t(uint32_t(uint16_t(first)) | uint32_t(uint16_t(second)) << 16);
}

ZELO_HELPER("sse2") __m128i Load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

ZELO_HELPER("avx2") __m256i Load32(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

ZELO_HELPER("sse2") void StoreFourBytes(__m128i v, uint8_t* out) {
    const int32_t bytes = _mm_cvtsi128_si32(v);
    memcpy(out, &bytes, sizeof bytes);
}

// ---- 1:1 across, 2:1 down: the rounded mean of two bytes is pavgb ----

ZELO_KERNEL("sse2") void HalfRowsSse2(const uint8_t* const* rows, uint8_t* out, int count) {
    const int bytes = 3 * count;
    if (bytes < 16) return ReducePixels<1, 2>(rows, out, 0, count);
    // The last 16 bytes are done again when the row is not a whole number of vectors.
    for (int i = 0;; i += 16) {
        i = std::min(i, bytes - 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_avg_epu8(Load16(rows[0] + i), Load16(rows[1] + i)));
        if (i == bytes - 16) return;
    }
}

ZELO_KERNEL("avx2") void HalfRowsAvx2(const uint8_t* const* rows, uint8_t* out, int count) {
    const int bytes = 3 * count;
    if (bytes < 32) return HalfRowsSse2(rows, out, count);
    for (int i = 0;; i += 32) {
        i = std::min(i, bytes - 32);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_avg_epu8(Load32(rows[0] + i), Load32(rows[1] + i)));
        if (i == bytes - 32) return;
    }
}

// ---- 2:1 and 4:1 across: sums of whole pixels, one rounding shift ----

// (sum + kx ky / 2) / (kx ky) of 16-bit sums.
template <int kx, int ky>
ZELO_HELPER("sse2")
__m128i RoundSums(__m128i sums) {
    return _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(kx * ky / 2)), Log2(kx * ky));
}

template <int kx, int ky>
ZELO_HELPER("avx2")
__m256i RoundSumsAvx2(__m256i sums) {
    return _mm256_srli_epi16(_mm256_add_epi16(sums, _mm256_set1_epi16(kx * ky / 2)), Log2(kx * ky));
}

// SSE2: the 16 bytes at column byte at, summed over ky rows into 16-bit
// elements 0-7 (lo) and 8-15 (hi).
template <int ky>
ZELO_HELPER("sse2")
void ColumnSums(const uint8_t* const* rows, int at, __m128i& lo, __m128i& hi) {
    const __m128i zero = _mm_setzero_si128();
    lo = hi = zero;
    for (int t = 0; t < ky; ++t) {
        const __m128i v = Load16(rows[t] + at);
        lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
        hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
    }
}

// Elements c + c + 3 in lanes c = 0 .. 2: the channels of two neighbouring pixels.
ZELO_HELPER("sse2") __m128i NeighbourSums(__m128i v) { return _mm_add_epi16(v, _mm_srli_si128(v, 6)); }

// Elements 6 .. 13 of lo:hi.
ZELO_HELPER("sse2") __m128i FromSixth(__m128i lo, __m128i hi) {
    return _mm_or_si128(_mm_srli_si128(lo, 12), _mm_slli_si128(hi, 4));
}

template <int ky>
ZELO_KERNEL("sse2")
void HalfAcrossSse2(const uint8_t* const* rows, uint8_t* out, int count) {
    int dx = 0;
    // Pixels dx and dx + 1 from 12 of the 16 bytes at 6 dx; each store writes
    // the next pixel's first byte too, which is written again with it.
    for (; dx + 3 <= count; dx += 2) {
        __m128i lo, hi;
        ColumnSums<ky>(rows, 6 * dx, lo, hi);
        const __m128i sums = _mm_unpacklo_epi64(NeighbourSums(lo), NeighbourSums(FromSixth(lo, hi)));
        const __m128i rounded = RoundSums<2, ky>(sums);
        const __m128i bytes = _mm_packus_epi16(rounded, rounded);
        StoreFourBytes(bytes, out + 3 * dx);
        StoreFourBytes(_mm_srli_si128(bytes, 4), out + 3 * dx + 3);
    }
    ReducePixels<2, ky>(rows, out, dx, count);
}

ZELO_KERNEL("sse2") void QuarterSse2(const uint8_t* const* rows, uint8_t* out, int count) {
    int dx = 0;
    // Pixel dx from 12 of the 16 bytes at 12 dx; the store writes one byte of the next.
    for (; dx + 2 <= count; ++dx) {
        __m128i lo, hi;
        ColumnSums<4>(rows, 12 * dx, lo, hi);
        const __m128i rounded = RoundSums<4, 4>(_mm_add_epi16(NeighbourSums(lo), NeighbourSums(FromSixth(lo, hi))));
        StoreFourBytes(_mm_packus_epi16(rounded, rounded), out + 3 * dx);
    }
    ReducePixels<4, 4>(rows, out, dx, count);
}

// SSSE3 and AVX2 gather the bytes of a channel side by side with pshufb and
// add them with pmaddubsw, from 12 of the 16 bytes that start at a pixel:
// 2:1 takes two destination pixels from them, as (c, c + 3) pairs; 4:1 one,
// as (c, c + 3) and (c + 6, c + 9) pairs, whose two sums phaddw adds. Either
// way two pixels end as 16-bit lanes r g b 0 r g b 0. At the end of a row the
// last 16 bytes are loaded instead, with the pattern moved by the 4 bytes
// that they start earlier.
template <int kx, int shift = 0>
ZELO_HELPER("ssse3")
__m128i ChannelPattern() {
    constexpr char s = shift, z = -1;
    if constexpr (kx == 2)
        return _mm_setr_epi8(s + 0, s + 3, s + 1, s + 4, s + 2, s + 5, z, z, s + 6, s + 9, s + 7, s + 10, s + 8, s + 11,
                             z, z);
    else
        return _mm_setr_epi8(s + 0, s + 3, s + 6, s + 9, s + 1, s + 4, s + 7, s + 10, s + 2, s + 5, s + 8, s + 11, z, z,
                             z, z);
}

constexpr int kEndShift = 4;

// pshufb pattern that drops every fourth byte of r g b 0 r g b 0 ...
ZELO_HELPER("ssse3") __m128i DropFourthPattern() {
    return _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
}

template <int ky>
ZELO_HELPER("ssse3")
__m128i ChannelSums(const uint8_t* const* rows, int at, __m128i pattern) {
    const __m128i ones = _mm_set1_epi8(1);
    __m128i sums = _mm_setzero_si128();
    for (int t = 0; t < ky; ++t)
        sums = _mm_add_epi16(sums, _mm_maddubs_epi16(_mm_shuffle_epi8(Load16(rows[t] + at), pattern), ones));
    return sums;
}

// Pixels dx and dx + 1, rounded; the 16 bytes of the last load start back
// bytes early, which last (the pattern) allows for.
template <int kx, int ky>
ZELO_HELPER("ssse3")
__m128i PixelPairSsse3(const uint8_t* const* rows, int dx, __m128i pattern, __m128i last, int back) {
    if constexpr (kx == 2)
        return RoundSums<kx, ky>(ChannelSums<ky>(rows, 6 * dx - back, last));
    else
        return RoundSums<kx, ky>(
            _mm_hadd_epi16(ChannelSums<ky>(rows, 12 * dx, pattern), ChannelSums<ky>(rows, 12 * dx + 12 - back, last)));
}

template <int kx, int ky>
ZELO_HELPER("ssse3")
void FourPixelsSsse3(const uint8_t* const* rows, uint8_t* out, int dx, __m128i pattern, __m128i last, int back) {
    const __m128i bytes = _mm_packus_epi16(PixelPairSsse3<kx, ky>(rows, dx, pattern, pattern, 0),
                                           PixelPairSsse3<kx, ky>(rows, dx + 2, pattern, last, back));
    const __m128i packed = _mm_shuffle_epi8(bytes, DropFourthPattern());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * dx), packed);
    StoreFourBytes(_mm_srli_si128(packed, 8), out + 3 * dx + 8);
}

// Pixels first .. count - 1, four at a time; the last four again, if need
// be, from loads that end with the row.
template <int kx, int ky>
ZELO_HELPER("ssse3")
void SumPixelsSsse3(const uint8_t* const* rows, uint8_t* out, int first, int count) {
    const __m128i pattern = ChannelPattern<kx>();
    int dx = first;
    for (; dx + 5 <= count; dx += 4) FourPixelsSsse3<kx, ky>(rows, out, dx, pattern, pattern, 0);
    if (dx == count) return;
    if (count >= 4)
        return FourPixelsSsse3<kx, ky>(rows, out, count - 4, pattern, ChannelPattern<kx, kEndShift>(), kEndShift);
    ReducePixels<kx, ky>(rows, out, dx, count);
}

template <int kx, int ky>
ZELO_KERNEL("ssse3")
void SumRowSsse3(const uint8_t* const* rows, uint8_t* out, int count) {
    SumPixelsSsse3<kx, ky>(rows, out, 0, count);
}

// Stores eight pixels from bytes r g b 0 of pixels 0-3 and 4-7 in the two
// 128-bit halves: exactly 24 bytes.
ZELO_HELPER("avx2") void StoreEightPixels(__m256i bytes, uint8_t* out) {
    const __m256i packed = _mm256_shuffle_epi8(bytes, _mm256_broadcastsi128_si256(DropFourthPattern()));
    const __m256i joined = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(joined));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(joined, 1));
}

template <int ky>
ZELO_HELPER("avx2")
__m256i ChannelSumsAvx2(const uint8_t* const* rows, int at, int atHigh, __m256i pattern) {
    const __m256i ones = _mm256_set1_epi8(1);
    __m256i sums = _mm256_setzero_si256();
    for (int t = 0; t < ky; ++t) {
        const __m256i v =
            _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(rows[t] + at)), Load16(rows[t] + atHigh), 1);
        sums = _mm256_add_epi16(sums, _mm256_maddubs_epi16(_mm256_shuffle_epi8(v, pattern), ones));
    }
    return sums;
}

// 4:1, pixels dx, dx + 1 in the low half and dx + 4, dx + 5 in the high half, rounded.
ZELO_HELPER("avx2") __m256i QuarterPairsAvx2(const uint8_t* const* rows, int dx, __m256i pattern) {
    return RoundSumsAvx2<4, 4>(_mm256_hadd_epi16(ChannelSumsAvx2<4>(rows, 12 * dx, 12 * dx + 48, pattern),
                                                 ChannelSumsAvx2<4>(rows, 12 * dx + 12, 12 * dx + 60, pattern)));
}

// 2:1 across, AVX2: the rounded mean of every source byte i with byte i + 3
// (and with the same two bytes of the second row), from which the bytes of
// the pixels' first three positions of every six are kept. This needs no
// pshufb but the final one: the lane-bound shuffles of the pattern path cost
// more than the byte means.
template <int ky>
ZELO_HELPER("avx2")
__m256i NeighbourMeans(const uint8_t* const* rows, int i) {
    const __m256i a0 = Load32(rows[0] + i), a3 = Load32(rows[0] + i + 3);
    if constexpr (ky == 1) {
        return _mm256_avg_epu8(a0, a3);
    } else {
        const __m256i b0 = Load32(rows[1] + i), b3 = Load32(rows[1] + i + 3);
        const __m256i p = _mm256_avg_epu8(a0, b0), q = _mm256_avg_epu8(a3, b3);
        // pavgb rounds up at both levels, the mean of four only once: one
        // less where one of the pairs has an odd sum and p + q is odd.
        const __m256i oddPair = _mm256_or_si256(_mm256_xor_si256(a0, b0), _mm256_xor_si256(a3, b3));
        const __m256i odd = _mm256_and_si256(oddPair, _mm256_xor_si256(p, q));
        return _mm256_sub_epi8(_mm256_avg_epu8(p, q), _mm256_and_si256(odd, _mm256_set1_epi8(1)));
    }
}

// pshufb patterns that move the kept bytes of 16 source positions to the
// front, for a first position whose remainder by 6 is 0 (nine kept), 2 (seven) or 4 (eight).
ZELO_HELPER("avx2") __m128i KeepFrom0() {
    return _mm_setr_epi8(0, 1, 2, 6, 7, 8, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1);
}

ZELO_HELPER("avx2") __m128i KeepFrom2() {
    return _mm_setr_epi8(0, 4, 5, 6, 10, 11, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1);
}

ZELO_HELPER("avx2") __m128i KeepFrom4() {
    return _mm_setr_epi8(2, 3, 4, 8, 9, 10, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1);
}

ZELO_HELPER("avx2") __m256i Halves(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Stores the kept bytes of the two halves at out and out + lowKept; the
// stores reach 16 bytes each.
ZELO_HELPER("avx2") void StoreKept(__m256i means, __m256i pattern, uint8_t* out, int lowKept) {
    const __m256i kept = _mm256_shuffle_epi8(means, pattern);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(kept));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + lowKept), _mm256_extracti128_si256(kept, 1));
}

template <int ky>
ZELO_KERNEL("avx2")
void HalfAcrossAvx2(const uint8_t* const* rows, uint8_t* out, int count) {
    // Sixteen pixels come from 96 source positions in three vectors whose
    // halves start at remainders 0, 4 | 2, 0 | 4, 2 by 6, and keep 9, 8 | 7,
    // 9 | 8, 7 bytes.
    const __m256i keep0 = Halves(KeepFrom0(), KeepFrom4());
    const __m256i keep1 = Halves(KeepFrom2(), KeepFrom0());
    const __m256i keep2 = Halves(KeepFrom4(), KeepFrom2());
    int dx = 0;
    // The loads reach 99 bytes past 6 dx, the last store 9 bytes past the
    // sixteen pixels into three that come later.
    for (; dx + 19 <= count; dx += 16) {
        uint8_t* o = out + 3 * dx;
        StoreKept(NeighbourMeans<ky>(rows, 6 * dx), keep0, o, 9);
        StoreKept(NeighbourMeans<ky>(rows, 6 * dx + 32), keep1, o + 17, 7);
        StoreKept(NeighbourMeans<ky>(rows, 6 * dx + 64), keep2, o + 33, 8);
    }
    // Inlined, so that the tail is VEX-encoded too and the upper halves are
    // cleared on return.
    SumPixelsSsse3<2, ky>(rows, out, dx, count);
}

ZELO_KERNEL("avx2") void QuarterAvx2(const uint8_t* const* rows, uint8_t* out, int count) {
    const __m256i pattern = _mm256_broadcastsi128_si256(ChannelPattern<4>());
    int dx = 0;
    // The last load takes the 16 bytes at 12 (dx + 7).
    for (; dx + 9 <= count; dx += 8)
        StoreEightPixels(
            _mm256_packus_epi16(QuarterPairsAvx2(rows, dx, pattern), QuarterPairsAvx2(rows, dx + 2, pattern)),
            out + 3 * dx);
    // Inlined, as above.
    SumPixelsSsse3<4, 4>(rows, out, dx, count);
}

// ---- 3:1: both steps with the weights 5461, 5462, 5461 ----

// Destination pixels per pass: their work elements stay in the first-level cache.
constexpr int kThirdChunk = 64;

// The outer two of the three rows share a weight: a + c is multiplied once.
static_assert(kSpanWeights[3][0] == kSpanWeights[3][2], "a 3:1 span is symmetric");

// Eight work elements from 16-bit outer sums and middle bytes.
ZELO_HELPER("sse2") __m128i ThirdWork8(__m128i outer, __m128i middle) {
    const int16_t* w = SpanWeights(3);
    const __m128i weights = _mm_set1_epi32(WeightPair(w[0], w[1]));
    const __m128i bias = _mm_set1_epi32(1 << (kWorkShift - 1));
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(outer, middle), weights);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(outer, middle), weights);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, bias), kWorkShift),
                           _mm_srai_epi32(_mm_add_epi32(hi, bias), kWorkShift));
}

// Work elements i .. i + 15: (5461 (a + c) + 5462 b + 64) >> 7 of the three rows.
ZELO_HELPER("sse2") void ThirdWork16(const uint8_t* const* rows, int i, int16_t* work) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = Load16(rows[0] + i), b = Load16(rows[1] + i), c = Load16(rows[2] + i);
    const __m128i outerLo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i outerHi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(c, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(work + i), ThirdWork8(outerLo, _mm_unpacklo_epi8(b, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(work + i + 8), ThirdWork8(outerHi, _mm_unpackhi_epi8(b, zero)));
}

ZELO_HELPER("avx2") void ThirdWork16Avx2(const uint8_t* const* rows, int i, int16_t* work) {
    const int16_t* w = SpanWeights(3);
    const __m256i weights = _mm256_set1_epi32(WeightPair(w[0], w[1]));
    const __m256i bias = _mm256_set1_epi32(1 << (kWorkShift - 1));
    const __m256i outer =
        _mm256_add_epi16(_mm256_cvtepu8_epi16(Load16(rows[0] + i)), _mm256_cvtepu8_epi16(Load16(rows[2] + i)));
    const __m256i middle = _mm256_cvtepu8_epi16(Load16(rows[1] + i));
    // Unpacking and packing both work within 128-bit halves, so the order survives.
    const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(outer, middle), weights);
    const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(outer, middle), weights);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(work + i),
                        _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, bias), kWorkShift),
                                           _mm256_srai_epi32(_mm256_add_epi32(hi, bias), kWorkShift)));
}

// The pixel whose work elements start at work, as 32-bit lanes r g b
// (unused): (5461 w0 + 5462 w3) + (5461 w6 + 16384 * 64), shifted. work holds
// 14 readable elements.
ZELO_HELPER("sse2") __m128i ThirdPixel(const int16_t* work) {
    const int16_t* w = SpanWeights(3);
    const __m128i near = Load16(work), far = Load16(work + 6);
    const __m128i first = _mm_unpacklo_epi16(near, _mm_srli_si128(near, 6));
    const __m128i last = _mm_unpacklo_epi16(far, _mm_set1_epi16(1 << (kOutShift - 1 - kWeightBits)));
    const __m128i sums = _mm_add_epi32(_mm_madd_epi16(first, _mm_set1_epi32(WeightPair(w[0], w[1]))),
                                       _mm_madd_epi16(last, _mm_set1_epi32(WeightPair(w[2], kWeightOne))));
    return _mm_srai_epi32(sums, kOutShift);
}

// Pixels at low and high, in the two halves.
ZELO_HELPER("avx2") __m256i ThirdPixelPairAvx2(const int16_t* low, const int16_t* high) {
    const int16_t* w = SpanWeights(3);
    const __m256i near = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(low)), Load16(high), 1);
    const __m256i far = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(low + 6)), Load16(high + 6), 1);
    const __m256i first = _mm256_unpacklo_epi16(near, _mm256_srli_si256(near, 6));
    const __m256i last = _mm256_unpacklo_epi16(far, _mm256_set1_epi16(1 << (kOutShift - 1 - kWeightBits)));
    const __m256i sums = _mm256_add_epi32(_mm256_madd_epi16(first, _mm256_set1_epi32(WeightPair(w[0], w[1]))),
                                          _mm256_madd_epi16(last, _mm256_set1_epi32(WeightPair(w[2], kWeightOne))));
    return _mm256_srai_epi32(sums, kOutShift);
}

// Work elements from i on, one at a time.
inline void ThirdWorkTail(const uint8_t* const* rows, int i, int elements, int16_t* work) {
    for (; i < elements; ++i) work[i] = VerticalElement(rows, SpanWeights(3), 3, i);
}

// Pixels first .. count - 1 of a pass from its work elements; when the pass
// is the last of the row, its last pixel is stored without the spare byte.
ZELO_HELPER("sse2") void ThirdPixels(const int16_t* work, uint8_t* out, int first, int count, bool last) {
    const int vectors = last ? count - 1 : count;
    int q = first;
    for (; q < vectors; ++q) {
        const __m128i sums = ThirdPixel(work + 9 * q);
        const __m128i words = _mm_packs_epi32(sums, sums);
        StoreFourBytes(_mm_packus_epi16(words, words), out + 3 * q);
    }
    for (; q < count; ++q) HorizontalPixel(work, 9 * q, SpanWeights(3), 3, out + 3 * q);
}

// One pass of at most kThirdChunk pixels.
using ThirdPass = void (*)(const uint8_t* const* rows, uint8_t* out, int count, bool last, int16_t* work);

ZELO_KERNEL("sse2") void ThirdPassSse2(const uint8_t* const* rows, uint8_t* out, int count, bool last, int16_t* work) {
    int i = 0;
    for (; i + 16 <= 9 * count; i += 16) ThirdWork16(rows, i, work);
    ThirdWorkTail(rows, i, 9 * count, work);
    ThirdPixels(work, out, 0, count, last);
}

ZELO_KERNEL("avx2") void ThirdPassAvx2(const uint8_t* const* rows, uint8_t* out, int count, bool last, int16_t* work) {
    int i = 0;
    for (; i + 16 <= 9 * count; i += 16) ThirdWork16Avx2(rows, i, work);
    ThirdWorkTail(rows, i, 9 * count, work);
    int q = 0;
    for (; q + 8 <= count; q += 8) {
        // Pixels q + j and q + j + 4 share a register, so that the packs
        // leave pixels 0-3 and 4-7 in the two halves.
        const int16_t* w = work + 9 * q;
        const __m256i p0 = ThirdPixelPairAvx2(w, w + 36), p1 = ThirdPixelPairAvx2(w + 9, w + 45);
        const __m256i p2 = ThirdPixelPairAvx2(w + 18, w + 54), p3 = ThirdPixelPairAvx2(w + 27, w + 63);
        StoreEightPixels(_mm256_packus_epi16(_mm256_packs_epi32(p0, p1), _mm256_packs_epi32(p2, p3)), out + 3 * q);
    }
    ThirdPixels(work, out, q, count, last);
}

template <ThirdPass pass>
void ThirdRow(const uint8_t* const* rows, uint8_t* out, int count) {
    // Zeroed once: the loads of the last pixel of a pass reach five elements
    // past its work into lanes that are not used.
    int16_t work[9 * kThirdChunk + 8] = {};
    for (int first = 0; first < count; first += kThirdChunk) {
        const uint8_t* passRows[3] = {rows[0] + 9 * first, rows[1] + 9 * first, rows[2] + 9 * first};
        const int n = std::min(kThirdChunk, count - first);
        pass(passRows, out + 3 * first, n, first + n == count, work);
    }
}

} // namespace

const ReduceKernels kSse2Reduce = {
    {HalfAcrossSse2<2>, ThirdRow<ThirdPassSse2>, QuarterSse2, HalfAcrossSse2<1>, HalfRowsSse2}};
const ReduceKernels kSsse3Reduce = {
    {SumRowSsse3<2, 2>, ThirdRow<ThirdPassSse2>, SumRowSsse3<4, 4>, SumRowSsse3<2, 1>, HalfRowsSse2}};
const ReduceKernels kAvx2Reduce = {
    {HalfAcrossAvx2<2>, ThirdRow<ThirdPassAvx2>, QuarterAvx2, HalfAcrossAvx2<1>, HalfRowsAvx2}};

} // namespace zelo::imaging
