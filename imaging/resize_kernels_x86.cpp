// Vector row kernels for x86: SSE2, SSSE3 and AVX2. Each function carries its
// own target attribute, so this file builds at the baseline instruction set
// and nothing here runs unless the dispatch found the processor able to.
// 32-bit Windows may enter a kernel with a stack aligned to 4 bytes only
// (threads that the system starts), so every kernel realigns it on entry.
// Image bytes are read and written with unaligned accesses. Tails that a
// vector does not fit are finished by the shared scalar element functions.
#include <immintrin.h>
#include <string.h>

#include "resize_kernels.h"
#include "resize_reduce.h"

#define ZELO_KERNEL(isa) __attribute__((target(isa), force_align_arg_pointer))
#define ZELO_HELPER(isa) static inline __attribute__((target(isa), always_inline))

namespace zelo::imaging {
namespace {

// Two 16-bit weights as one 32-bit lane: the first multiplies the even
// element of a multiply-add pair.
inline int32_t WeightPair(const int16_t* weights) {
    int32_t pair;
    memcpy(&pair, weights, sizeof pair);
    return pair;
}

// ---- vertical: the bytes of each row pair into work elements ----

// The last tap of an area row set is often the padding to an even count;
// its row is then not read at all.
inline bool LastTapIsPadding(const int16_t* weights, int rowTaps) { return weights[rowTaps - 1] == 0; }

// The vertical kernels keep two sums in flight, not four: 32-bit code has
// eight vector registers, too few for four sums and their operands, and
// would move the sums through the stack for every row pair.

// Eight elements: the bytes of each row pair interleaved, widened to 16 bits
// and multiplied by the pair's weights; a padding row is not read.
ZELO_HELPER("sse2")
void VerticalBlock8(const uint8_t* const* rows, const int16_t* weights, int rowTaps, int i, int16_t* work) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_set1_epi32(1 << (kWorkShift - 1));
    __m128i hi = lo;
    const bool padded = LastTapIsPadding(weights, rowTaps);
    for (int t = 0; t < rowTaps; t += 2) {
        const __m128i w = _mm_set1_epi32(WeightPair(weights + t));
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[t] + i));
        const __m128i b =
            t + 2 == rowTaps && padded ? zero : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[t + 1] + i));
        const __m128i pairs = _mm_unpacklo_epi8(a, b);
        lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), w));
        hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero), w));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(work + i),
                     _mm_packs_epi32(_mm_srai_epi32(lo, kWorkShift), _mm_srai_epi32(hi, kWorkShift)));
}

ZELO_KERNEL("sse2")
void VerticalSse2(const uint8_t* const* rows, const int16_t* weights, int rowTaps, int16_t* work, int count) {
    int i = 0;
    for (; i + 8 <= count; i += 8) VerticalBlock8(rows, weights, rowTaps, i, work);
    for (; i < count; ++i) work[i] = VerticalElement(rows, weights, rowTaps, i);
}

ZELO_KERNEL("avx2")
void VerticalAvx2(const uint8_t* const* rows, const int16_t* weights, int rowTaps, int16_t* work, int count) {
    const __m256i bias = _mm256_set1_epi32(1 << (kWorkShift - 1));
    const bool padded = LastTapIsPadding(weights, rowTaps);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        // Sixteen bytes of each row widened to 16 bits; the unpacks work
        // within 128-bit lanes, so lo holds elements 0-3 and 8-11, hi 4-7
        // and 12-15, and the pack puts them back in order.
        __m256i lo = bias, hi = bias;
        for (int t = 0; t < rowTaps; t += 2) {
            const __m256i w = _mm256_set1_epi32(WeightPair(weights + t));
            const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + i)));
            const __m256i b =
                t + 2 == rowTaps && padded
                    ? _mm256_setzero_si256()
                    : _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t + 1] + i)));
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(work + i),
                            _mm256_packs_epi32(_mm256_srai_epi32(lo, kWorkShift), _mm256_srai_epi32(hi, kWorkShift)));
    }
    if (i + 8 <= count) {
        VerticalBlock8(rows, weights, rowTaps, i, work); // inlined, VEX-encoded
        i += 8;
    }
    for (; i < count; ++i) work[i] = VerticalElement(rows, weights, rowTaps, i);
}

// ---- horizontal: one pixel's sums as 32-bit lanes r, g, b, (unused) ----

// The horizontal kernels are templates on the tap count: kTaps 2 (reductions
// down to a half) and 4 (down to a quarter) are unrolled, 0 runs the count
// given. Without the unrolling, 32-bit code keeps the tap loop's pointers on
// the stack and reloads them for every pixel.
ZELO_HELPER("sse2") __m128i PixelSumsSse2(const int16_t* work, const int16_t* weights, int colTaps) {
    __m128i sum = _mm_set1_epi32(1 << (kOutShift - 1));
    for (int t = 0; t < colTaps; t += 2) {
        // r0 g0 b0 r1 g1 b1 r2 g2 -> pairs (r0 r1) (g0 g1) (b0 b1) (r1 r2)
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(work + 3 * t));
        const __m128i pairs = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 6));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(pairs, _mm_set1_epi32(WeightPair(weights + t))));
    }
    return _mm_srai_epi32(sum, kOutShift);
}

// Writes the pixel's three bytes and one more, which belongs to the next
// pixel and is written again with it.
ZELO_HELPER("sse2") void StorePixelAndOneMore(__m128i sums, uint8_t* out) {
    const __m128i words = _mm_packs_epi32(sums, sums);
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    memcpy(out, &bytes, sizeof bytes);
}

template <int kTaps>
ZELO_KERNEL("sse2")
void HorizontalSse2(const int16_t* work, const int32_t* offsets, const int16_t* weights, int anyTaps, uint8_t* out,
                    int count) {
    const int colTaps = kTaps ? kTaps : anyTaps;
    int dx = 0;
    for (; dx + 1 < count; ++dx)
        StorePixelAndOneMore(PixelSumsSse2(work + offsets[dx], weights + dx * colTaps, colTaps), out + 3 * dx);
    for (; dx < count; ++dx) HorizontalPixel(work, offsets[dx], weights + dx * colTaps, colTaps, out + 3 * dx);
}

// pshufb pattern that takes the pairs (r0 r1) (g0 g1) (b0 b1) from
// r0 g0 b0 r1 g1 b1 r2 g2 and zeroes the fourth lane.
ZELO_HELPER("ssse3") __m128i PairPattern() {
    return _mm_setr_epi8(0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1);
}

// pshufb pattern that drops every fourth byte of r g b x r g b x ...
ZELO_HELPER("ssse3") __m128i CompactPattern() {
    return _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
}

ZELO_HELPER("ssse3") __m128i PixelSumsSsse3(const int16_t* work, const int16_t* weights, int colTaps) {
    const __m128i pattern = PairPattern();
    __m128i sum = _mm_set1_epi32(1 << (kOutShift - 1));
    for (int t = 0; t < colTaps; t += 2) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(work + 3 * t));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_shuffle_epi8(v, pattern), _mm_set1_epi32(WeightPair(weights + t))));
    }
    return _mm_srai_epi32(sum, kOutShift);
}

template <int kTaps>
ZELO_KERNEL("ssse3")
void HorizontalSsse3(const int16_t* work, const int32_t* offsets, const int16_t* weights, int anyTaps, uint8_t* out,
                     int count) {
    const int colTaps = kTaps ? kTaps : anyTaps;
    const __m128i compact = CompactPattern();
    int dx = 0;
    // Four pixels make 12 bytes; the 16-byte store reaches into pixels that
    // follow, so it is used only while two more pixels come after them.
    for (; dx + 6 <= count; dx += 4) {
        const int16_t* w = weights + dx * colTaps;
        const __m128i p0 = PixelSumsSsse3(work + offsets[dx], w, colTaps);
        const __m128i p1 = PixelSumsSsse3(work + offsets[dx + 1], w + colTaps, colTaps);
        const __m128i p2 = PixelSumsSsse3(work + offsets[dx + 2], w + 2 * colTaps, colTaps);
        const __m128i p3 = PixelSumsSsse3(work + offsets[dx + 3], w + 3 * colTaps, colTaps);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * dx), _mm_shuffle_epi8(bytes, compact));
    }
    for (; dx + 1 < count; ++dx)
        StorePixelAndOneMore(PixelSumsSsse3(work + offsets[dx], weights + dx * colTaps, colTaps), out + 3 * dx);
    for (; dx < count; ++dx) HorizontalPixel(work, offsets[dx], weights + dx * colTaps, colTaps, out + 3 * dx);
}

// Sums of two neighbouring pixels a and a + 1: lanes r g b 0 of each in the
// two 128-bit halves.
ZELO_HELPER("avx2")
__m256i PixelPairSumsAvx2(const int16_t* work, const int32_t* offsets, const int16_t* weights, int colTaps, int a) {
    const __m256i pattern = _mm256_broadcastsi128_si256(PairPattern());
    const int16_t* first = work + offsets[a];
    const int16_t* second = work + offsets[a + 1];
    const int16_t* wFirst = weights + a * colTaps;
    const int16_t* wSecond = wFirst + colTaps;
    __m256i sum = _mm256_set1_epi32(1 << (kOutShift - 1));
    for (int t = 0; t < colTaps; t += 2) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 3 * t));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + 3 * t));
        const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        const __m256i w = _mm256_blend_epi32(_mm256_set1_epi32(WeightPair(wFirst + t)),
                                             _mm256_set1_epi32(WeightPair(wSecond + t)), 0xF0);
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_shuffle_epi8(v, pattern), w));
    }
    return _mm256_srai_epi32(sum, kOutShift);
}

template <int kTaps>
ZELO_KERNEL("avx2")
void HorizontalAvx2(const int16_t* work, const int32_t* offsets, const int16_t* weights, int anyTaps, uint8_t* out,
                    int count) {
    const int colTaps = kTaps ? kTaps : anyTaps;
    const __m256i compact = _mm256_broadcastsi128_si256(CompactPattern());
    // Pixel order after the two packs is A C E G | B D F H (one 32-bit group each).
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int dx = 0;
    // Eight pixels make 24 bytes, stored as two 16-byte halves of 12; the
    // second store reaches two pixels further, which must still follow.
    for (; dx + 10 <= count; dx += 8) {
        const __m256i ab = PixelPairSumsAvx2(work, offsets, weights, colTaps, dx);
        const __m256i cd = PixelPairSumsAvx2(work, offsets, weights, colTaps, dx + 2);
        const __m256i ef = PixelPairSumsAvx2(work, offsets, weights, colTaps, dx + 4);
        const __m256i gh = PixelPairSumsAvx2(work, offsets, weights, colTaps, dx + 6);
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(ab, cd), _mm256_packs_epi32(ef, gh));
        const __m256i packed = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(bytes, order), compact);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * dx), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * dx + 12), _mm256_extracti128_si256(packed, 1));
    }
    for (; dx + 1 < count; ++dx)
        StorePixelAndOneMore(PixelSumsSsse3(work + offsets[dx], weights + dx * colTaps, colTaps), out + 3 * dx);
    for (; dx < count; ++dx) HorizontalPixel(work, offsets[dx], weights + dx * colTaps, colTaps, out + 3 * dx);
}

// ---- bilinear columns: one source pixel pair into a line pixel ----

// Stores the pixel's three 16-bit values and one more, which belongs to the
// next pixel (or to the line's spare element) and is written again.
ZELO_HELPER("sse2") void StoreLinePixel(__m128i sums, int16_t* line) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(line), _mm_packs_epi32(sums, sums));
}

ZELO_KERNEL("sse2") void LinearRowSse2(const uint8_t* row, const LinearColumns& columns, int16_t* line, int count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi32(1 << (kWorkShift - 1));
    for (int dx = 0; dx < count; ++dx) {
        // a0 a1 a2 b0 b1 b2 .. -> (a0 b0) (a1 b1) (a2 b2) (unused) as 16-bit pairs
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + columns.offsets[dx]));
        const __m128i pairs = _mm_unpacklo_epi8(_mm_unpacklo_epi8(v, _mm_srli_epi64(v, 24)), zero);
        const __m128i sums = _mm_madd_epi16(pairs, _mm_set1_epi32(WeightPair(columns.weights + 2 * dx)));
        StoreLinePixel(_mm_srai_epi32(_mm_add_epi32(sums, bias), kWorkShift), line + 3 * dx);
    }
}

// pshufb pattern: (a0 b0) (a1 b1) (a2 b2) as zero-extended 16-bit pairs from
// the bytes a0 a1 a2 b0 b1 b2, the fourth pair zero.
ZELO_HELPER("ssse3") __m128i BytePairPattern() {
    return _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
}

// Pixels first .. count - 1, one at a time.
ZELO_HELPER("ssse3")
void LinearRowPixelsSsse3(const uint8_t* row, const LinearColumns& columns, int16_t* line, int first, int count) {
    const __m128i pattern = BytePairPattern();
    const __m128i bias = _mm_set1_epi32(1 << (kWorkShift - 1));
    for (int dx = first; dx < count; ++dx) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + columns.offsets[dx]));
        const __m128i sums =
            _mm_madd_epi16(_mm_shuffle_epi8(v, pattern), _mm_set1_epi32(WeightPair(columns.weights + 2 * dx)));
        StoreLinePixel(_mm_srai_epi32(_mm_add_epi32(sums, bias), kWorkShift), line + 3 * dx);
    }
}

// One group of pixels: its channels from one load, written as twelve
// consecutive elements; those past the group's are the next pixels', written
// again with them.
ZELO_HELPER("ssse3") __m128i LinearGroupSumsSsse3(__m128i v, const LinearColumns& columns, int group, int k) {
    const size_t slot = GroupSlot(group, k);
    const __m128i pattern = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns.groupPatterns + 16 * slot));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns.groupWeights + 4 * slot));
    const __m128i sums = _mm_madd_epi16(_mm_shuffle_epi8(v, pattern), w);
    return _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(1 << (kWorkShift - 1))), kWorkShift);
}

ZELO_HELPER("ssse3") void LinearGroupSsse3(const uint8_t* row, const LinearColumns& columns, int16_t* line, int group) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + columns.groupStart[group]));
    const __m128i c0 = LinearGroupSumsSsse3(v, columns, group, 0);
    const __m128i c4 = LinearGroupSumsSsse3(v, columns, group, 1);
    const __m128i c8 = LinearGroupSumsSsse3(v, columns, group, 2);
    int16_t* out = line + 3 * columns.groupPixels * group;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(c0, c4));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8), _mm_packs_epi32(c8, c8));
}

// Eight line elements from the 16 source bytes v: the left and right bytes
// of each pair zero-extended by the chunk's patterns, both scaled by 128, and
// the step between them by pmulhrsw with 2 w1 (resize_kernels.h).
ZELO_HELPER("ssse3") __m128i LinearChunkSsse3(__m128i v, const LinearColumns& columns, int j) {
    const __m128i left = _mm_slli_epi16(
        _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns.chunkLeft + 16 * j))), kWorkShift);
    const __m128i right = _mm_slli_epi16(
        _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns.chunkRight + 16 * j))),
        kWorkShift);
    const __m128i scale = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns.chunkScale + 8 * j));
    return _mm_add_epi16(left, _mm_mulhrs_epi16(_mm_sub_epi16(right, left), scale));
}

ZELO_HELPER("ssse3")
void LinearChunksSsse3(const uint8_t* row, const LinearColumns& columns, int16_t* line, int first) {
    for (int j = first; j < columns.chunks; ++j) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + columns.chunkStart[j]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 8 * j), LinearChunkSsse3(v, columns, j));
    }
}

// The kernels copy the table pointers: the compiler then knows that stores
// into the line do not change them, and keeps them in registers.
ZELO_KERNEL("ssse3") void LinearRowSsse3(const uint8_t* row, const LinearColumns& table, int16_t* line, int count) {
    const LinearColumns columns = table;
    if (columns.chunks > 0) return LinearChunksSsse3(row, columns, line, 0);
    for (int group = 0; group < columns.groups; ++group) LinearGroupSsse3(row, columns, line, group);
    LinearRowPixelsSsse3(row, columns, line, columns.groupPixels * columns.groups, count);
}

// Two groups of pixels at once, one in each 128-bit half, stored in order.
ZELO_HELPER("avx2") __m256i LinearGroupPairSumsAvx2(__m256i v, const LinearColumns& columns, int group, int k) {
    const size_t slot = GroupSlot(group, k);
    const __m256i pattern = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns.groupPatterns + 16 * slot));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns.groupWeights + 4 * slot));
    const __m256i sums = _mm256_madd_epi16(_mm256_shuffle_epi8(v, pattern), w);
    return _mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(1 << (kWorkShift - 1))), kWorkShift);
}

ZELO_HELPER("avx2")
void LinearGroupPairAvx2(const uint8_t* row, const LinearColumns& columns, int16_t* line, int group) {
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + columns.groupStart[group]))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + columns.groupStart[group + 1])), 1);
    const __m256i c0 = LinearGroupPairSumsAvx2(v, columns, group, 0);
    const __m256i c4 = LinearGroupPairSumsAvx2(v, columns, group, 1);
    const __m256i c8 = LinearGroupPairSumsAvx2(v, columns, group, 2);
    const __m256i low = _mm256_packs_epi32(c0, c4);  // channels 0-7 of each group
    const __m256i high = _mm256_packs_epi32(c8, c8); // channels 8-11 of each group
    int16_t* first = line + 3 * columns.groupPixels * group;
    int16_t* second = first + 3 * columns.groupPixels;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first), _mm256_castsi256_si128(low));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(first + 8), _mm256_castsi256_si128(high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(second), _mm256_extracti128_si256(low, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(second + 8), _mm256_extracti128_si256(high, 1));
}

ZELO_KERNEL("avx2") void LinearRowAvx2(const uint8_t* row, const LinearColumns& table, int16_t* line, int count) {
    const LinearColumns columns = table;
    if (columns.chunks > 0) {
        // Two chunks at once, one in each 128-bit half: their tables lie side
        // by side, so each is one 256-bit load.
        int j = 0;
        for (; j + 2 <= columns.chunks; j += 2) {
            const __m256i v = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + columns.chunkStart[j]))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + columns.chunkStart[j + 1])), 1);
            const __m256i left = _mm256_slli_epi16(
                _mm256_shuffle_epi8(v,
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns.chunkLeft + 16 * j))),
                kWorkShift);
            const __m256i right = _mm256_slli_epi16(
                _mm256_shuffle_epi8(v,
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns.chunkRight + 16 * j))),
                kWorkShift);
            const __m256i scale = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns.chunkScale + 8 * j));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + 8 * j),
                                _mm256_add_epi16(left, _mm256_mulhrs_epi16(_mm256_sub_epi16(right, left), scale)));
        }
        return LinearChunksSsse3(row, columns, line, j); // inlined, as below
    }
    int group = 0;
    for (; group + 2 <= columns.groups; group += 2) LinearGroupPairAvx2(row, columns, line, group);
    // The helpers below are inlined, not called: the tail is then VEX-encoded
    // too, and the compiler clears the upper register halves on return,
    // before any legacy SSE code (ours or the caller's) runs again.
    if (group < columns.groups) LinearGroupSsse3(row, columns, line, group);
    if (columns.groups > 0)
        return LinearRowPixelsSsse3(row, columns, line, columns.groupPixels * columns.groups, count);

    const __m256i pattern = _mm256_broadcastsi128_si256(BytePairPattern());
    const __m256i bias = _mm256_set1_epi32(1 << (kWorkShift - 1));
    const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    int dx = 0;
    for (; dx + 4 <= count; dx += 4) {
        __m256i sums[2];
        for (int half = 0; half < 2; ++half) {
            const int a = dx + 2 * half;
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + columns.offsets[a]));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + columns.offsets[a + 1]));
            const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
            // Weight pairs of pixels a and a + 1, each repeated over its half.
            const __m256i w = _mm256_permutevar8x32_epi32(
                _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns.weights + 2 * a))),
                spread);
            sums[half] = _mm256_srai_epi32(
                _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, pattern), w), bias), kWorkShift);
        }
        // Pixels dx .. dx + 3 sit as A C | B D; stored in order, each store's
        // fourth element is overwritten by the next.
        const __m256i words = _mm256_packs_epi32(sums[0], sums[1]);
        const __m128i ac = _mm256_castsi256_si128(words);
        const __m128i bd = _mm256_extracti128_si256(words, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(line + 3 * dx), ac);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(line + 3 * dx + 3), bd);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(line + 3 * dx + 6), _mm_unpackhi_epi64(ac, ac));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(line + 3 * dx + 9), _mm_unpackhi_epi64(bd, bd));
    }
    LinearRowPixelsSsse3(row, columns, line, dx, count);
}

// ---- bilinear rows: two lines into destination bytes ----

// Eight elements of line0 + ((line1 - line0) * 2f + 2^14) >> 15, without
// pmulhrsw: each difference is paired with 1 and multiplied by (2f, 2^14).
ZELO_HELPER("sse2") __m128i BlendEightSse2(const int16_t* line0, const int16_t* line1, __m128i w) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line0));
    const __m128i d = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line1)), a);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(d, one), w), 15);
    const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(d, one), w), 15);
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(a, _mm_packs_epi32(lo, hi)), _mm_set1_epi16(1 << (kWorkShift - 1)));
    return _mm_srai_epi16(sum, kWorkShift);
}

ZELO_KERNEL("sse2")
void BlendLinesSse2(const int16_t* line0, const int16_t* line1, int16_t fraction, uint8_t* out, int count) {
    const int16_t pair[2] = {int16_t(2 * fraction), int16_t(1 << 14)};
    const __m128i w = _mm_set1_epi32(WeightPair(pair));
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes =
            _mm_packus_epi16(BlendEightSse2(line0 + i, line1 + i, w), BlendEightSse2(line0 + i + 8, line1 + i + 8, w));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
    for (; i < count; ++i) out[i] = BlendElement(line0, line1, fraction, i);
}

// The same eight elements with pmulhrsw.
ZELO_HELPER("ssse3") __m128i BlendEightSsse3(const int16_t* line0, const int16_t* line1, __m128i scale) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line0));
    const __m128i d = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line1)), a);
    const __m128i sum =
        _mm_add_epi16(_mm_add_epi16(a, _mm_mulhrs_epi16(d, scale)), _mm_set1_epi16(1 << (kWorkShift - 1)));
    return _mm_srai_epi16(sum, kWorkShift);
}

// Elements first .. count - 1.
ZELO_HELPER("ssse3")
void BlendBytesSsse3(const int16_t* line0, const int16_t* line1, int16_t fraction, uint8_t* out, int first, int count) {
    const __m128i scale = _mm_set1_epi16(int16_t(2 * fraction));
    int i = first;
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_packus_epi16(BlendEightSsse3(line0 + i, line1 + i, scale),
                                               BlendEightSsse3(line0 + i + 8, line1 + i + 8, scale));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
    for (; i < count; ++i) out[i] = BlendElement(line0, line1, fraction, i);
}

ZELO_KERNEL("ssse3")
void BlendLinesSsse3(const int16_t* line0, const int16_t* line1, int16_t fraction, uint8_t* out, int count) {
    BlendBytesSsse3(line0, line1, fraction, out, 0, count);
}

ZELO_HELPER("avx2") __m256i BlendSixteenAvx2(const int16_t* line0, const int16_t* line1, __m256i scale) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line0));
    const __m256i d = _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(line1)), a);
    const __m256i sum =
        _mm256_add_epi16(_mm256_add_epi16(a, _mm256_mulhrs_epi16(d, scale)), _mm256_set1_epi16(1 << (kWorkShift - 1)));
    return _mm256_srai_epi16(sum, kWorkShift);
}

ZELO_KERNEL("avx2")
void BlendLinesAvx2(const int16_t* line0, const int16_t* line1, int16_t fraction, uint8_t* out, int count) {
    const __m256i scale = _mm256_set1_epi16(int16_t(2 * fraction));
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i first = BlendSixteenAvx2(line0 + i, line1 + i, scale);
        const __m256i second = BlendSixteenAvx2(line0 + i + 16, line1 + i + 16, scale);
        // packus interleaves the lanes: 0-7 16-23 | 8-15 24-31.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), bytes);
    }
    BlendBytesSsse3(line0, line1, fraction, out, i, count); // inlined, as above
}

// Runs the copy of a horizontal kernel made for the row's tap count.
template <HorizontalKernel two, HorizontalKernel four, HorizontalKernel any>
void HorizontalByTaps(const int16_t* work, const int32_t* offsets, const int16_t* weights, int colTaps, uint8_t* out,
                      int count) {
    (colTaps == 2 ? two : colTaps == 4 ? four : any)(work, offsets, weights, colTaps, out, count);
}

} // namespace

const ResizeKernels kSse2Kernels = {VerticalSse2,
                                    HorizontalByTaps<HorizontalSse2<2>, HorizontalSse2<4>, HorizontalSse2<0>>,
                                    LinearRowSse2, BlendLinesSse2, &kSse2Reduce};
const ResizeKernels kSsse3Kernels = {VerticalSse2,
                                     HorizontalByTaps<HorizontalSsse3<2>, HorizontalSsse3<4>, HorizontalSsse3<0>>,
                                     LinearRowSsse3, BlendLinesSsse3, &kSsse3Reduce};
const ResizeKernels kAvx2Kernels = {VerticalAvx2,
                                    HorizontalByTaps<HorizontalAvx2<2>, HorizontalAvx2<4>, HorizontalAvx2<0>>,
                                    LinearRowAvx2, BlendLinesAvx2, &kAvx2Reduce};

} // namespace zelo::imaging
