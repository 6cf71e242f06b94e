/*
 * Checks DeinterlaceRgb24 against a plain model: BlendByte gives the rule for one byte, Expected
 * applies it to a frame, and hand-computed numbers pin the rule itself. In-place and separate runs
 * are modelled apart, because in place a row blends with the already blended row above it. Random
 * frames come from fixed seeds, so a failure repeats. GuardedFrame puts a frame's end against an
 * inaccessible page, which turns an overrun into a crash.
 */
#include "camera_protocol.h"
#include "deinterlace.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

// Each build of the routine's code paths runs these under its own suite name.
#ifndef DEINTERLACE_SUITE
#define DEINTERLACE_SUITE Deinterlace
#endif

namespace {

// The blend of one byte, written out from its definition as the oracle for
// whole frames.
uint8_t BlendByte(uint8_t p, uint8_t c, uint8_t n) {
    // Each halving truncates on its own, so the order of the steps is part of the rule. For 203,
    // 51, 100: 50 + 101 + 1 = 152, then 76 + 25 = 101. With all three at 255 the sum is 255 and
    // the result 254, so nothing overflows a byte.
    const int t = n / 2 + p / 2 + ((p & 1) && (c & 1) ? 1 : 0);
    return static_cast<uint8_t>(t / 2 + c / 2);
}

// Rows padded to four bytes, as the camera's frames are.
int32_t DibStride(int32_t width) {
    int32_t stride = 0;
    EXPECT_TRUE(CameraRowLengthChecked(width, &stride));
    return stride;
}

// A frame of height rows at stride bytes, data and padding alike filled from seed.
std::vector<uint8_t> RandomFrame(int32_t stride, int32_t height, unsigned seed) {
    // The standard fixes this generator's output, so a seed gives the same frame on every
    // platform.
    std::mt19937 gen(seed);
    std::vector<uint8_t> frame(static_cast<size_t>(stride) * height);
    for (uint8_t& b : frame) b = static_cast<uint8_t>(gen());
    return frame;
}

// What the routine must leave in dst, from src and dst's previous content.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& src, std::vector<uint8_t> dst, int32_t width, int32_t height,
                              int32_t stride, bool inPlace) {
    // Bytes past the pixels are left out of the loop and keep what dst held before.
    const size_t length = static_cast<size_t>(width) * 3;
    if (inPlace) dst = src;
    // In place the model reads the buffer it is writing. Going from top to bottom, the row above
    // is already blended while the current and the next row are still original, and this carry is
    // what separates the two modes.
    const std::vector<uint8_t>& read = inPlace ? dst : src;
    for (int32_t r = 0; r < height; ++r) {
        const size_t row = static_cast<size_t>(r) * stride;
        for (size_t i = 0; i < length; ++i) {
            // The outer rows lack a neighbour and are copied; at heights 1 and 2 that covers the
            // whole frame.
            if (r == 0 || r == height - 1) {
                dst[row + i] = src[row + i];
            } else {
                dst[row + i] = BlendByte(read[row - stride + i], read[row + i], read[row + stride + i]);
            }
        }
    }
    return dst;
}

// A column of one byte position per row, width 1, stride 4, run in place.
std::vector<uint8_t> ColumnInPlace(const std::vector<uint8_t>& column) {
    const int32_t height = static_cast<int32_t>(column.size());
    std::vector<uint8_t> frame(static_cast<size_t>(height) * 4, 0);
    // Only the first byte of each row carries a value; the other two channels stay zero, which
    // blends to zero.
    for (int32_t r = 0; r < height; ++r) frame[r * 4] = column[r];
    DeinterlaceRgb24(frame.data(), frame.data(), 1, height, 4);
    std::vector<uint8_t> out(column.size());
    for (int32_t r = 0; r < height; ++r) out[r] = frame[r * 4];
    return out;
}

} // namespace

TEST(DEINTERLACE_SUITE, ByteRuleTakesLowBitFromPreviousAndCurrentRow) {
    struct Case {
        uint8_t p, c, n, result;
    };
    // The third case shows that the low-bit term depends on p and c, not on n: 50 + 101 = 151,
    // then 75 + 25 = 100, where an added 1 would give 101.
    const Case cases[] = {
        {203, 51, 100, 101}, // worked example, row 1: both p and c odd
        {101, 100, 10, 77},  // worked example, row 2
        {203, 50, 101, 100}, // p and n odd, c even: no low-bit term
        {255, 255, 255, 254}, {1, 1, 1, 0},     {0, 0, 0, 0},    {254, 254, 254, 254},
        {255, 0, 0, 63},      {0, 255, 0, 127}, {0, 0, 255, 63},
    };
    for (const Case& c : cases) {
        // The three channels hold the same value, and the 9 in the padding byte has to survive.
        std::vector<uint8_t> frame = {c.p, c.p, c.p, 9, c.c, c.c, c.c, 9, c.n, c.n, c.n, 9};
        DeinterlaceRgb24(frame.data(), frame.data(), 1, 3, 4);
        const std::vector<uint8_t> want = {c.p, c.p, c.p, 9, c.result, c.result, c.result, 9, c.n, c.n, c.n, 9};
        EXPECT_EQ(want, frame) << int(c.p) << " " << int(c.c) << " " << int(c.n);
        // Holds the oracle to the same hand-computed results, so the whole-frame tests do not rest
        // on an unchecked model.
        EXPECT_EQ(c.result, BlendByte(c.p, c.c, c.n));
    }
}

TEST(DEINTERLACE_SUITE, WorkedExampleColumnCarriesBlendInPlace) {
    // Row 2 uses the blended 101 above it, not the original 51: 5 + 50 = 55, then 27 + 50 = 77.
    // The last row is copied.
    EXPECT_EQ((std::vector<uint8_t>{203, 101, 77, 10}), ColumnInPlace({203, 51, 100, 10}));
}

TEST(DEINTERLACE_SUITE, WorkedExamplePixelBlendsEachChannelOnItsOwn) {
    // Width 1, stride 4: rows 0 to 2, each pixel followed by one padding byte.
    std::vector<uint8_t> frame = {0, 255, 203, 0xAA, 255, 0, 51, 0xBB, 0, 255, 100, 0xCC};
    DeinterlaceRgb24(frame.data(), frame.data(), 1, 3, 4);
    // First channel 0, 255, 0: 0 + 127 = 127. Second channel 255, 0, 255: 127 + 127 = 254, halved
    // to 127, plus 0. Third channel as in the column example. The three padding bytes differ so
    // that a moved one would show.
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 203, 0xAA, 127, 127, 101, 0xBB, 0, 255, 100, 0xCC}), frame);
}

TEST(DEINTERLACE_SUITE, UniformFramesKeepEvenValuesAndLowerOddInnerRowsByOne) {
    struct Case {
        uint8_t value, inner;
    };
    // An odd value loses one and no more, although the loss carries down in place. For 77, row 1
    // gives 38 + 38 + 1 = 77, then 38 + 38 = 76; row 2 has the even 76 above it, so the low-bit
    // term drops out and 76 comes out again.
    const Case cases[] = {{0, 0}, {100, 100}, {254, 254}, {255, 254}, {1, 0}, {77, 76}};
    const int32_t width = 20, height = 6, stride = DibStride(width);
    for (const Case& c : cases) {
        std::vector<uint8_t> frame(static_cast<size_t>(stride) * height, c.value);
        DeinterlaceRgb24(frame.data(), frame.data(), width, height, stride);
        for (int32_t r = 0; r < height; ++r) {
            const uint8_t want = (r == 0 || r == height - 1) ? c.value : c.inner;
            for (int32_t i = 0; i < width * 3; ++i) {
                ASSERT_EQ(want, frame[r * stride + i]) << "value " << int(c.value) << " row " << r << " byte " << i;
            }
        }
    }
}

TEST(DEINTERLACE_SUITE, FramesOfOneOrTwoRowsAreCopiedWithoutPadding) {
    // Height 1 makes the single row both first and last; height 2 leaves no inner row.
    for (int32_t height : {1, 2}) {
        const int32_t width = 5, stride = 16;
        const std::vector<uint8_t> src = RandomFrame(stride, height, 10 + height);
        std::vector<uint8_t> inPlace = src;
        DeinterlaceRgb24(inPlace.data(), inPlace.data(), width, height, stride);
        EXPECT_EQ(src, inPlace) << "height " << height;

        // The 0xEE fill marks bytes the routine did not write: 15 data bytes are copied per row
        // and the sixteenth has to stay as it was.
        std::vector<uint8_t> dst(src.size(), 0xEE);
        DeinterlaceRgb24(dst.data(), src.data(), width, height, stride);
        for (int32_t r = 0; r < height; ++r) {
            for (int32_t i = 0; i < stride; ++i) {
                const uint8_t want = i < width * 3 ? src[r * stride + i] : 0xEE;
                EXPECT_EQ(want, dst[r * stride + i]) << "height " << height << " row " << r << " byte " << i;
            }
        }
    }
}

TEST(DEINTERLACE_SUITE, HeightThreeBlendsOnlyTheMiddleRow) {
    // The stride is 24 for 21 data bytes. With a single inner row there is no carry, so the result
    // follows directly from the source rows.
    const int32_t width = 7, height = 3, stride = DibStride(width);
    const std::vector<uint8_t> src = RandomFrame(stride, height, 3);
    std::vector<uint8_t> frame = src;
    DeinterlaceRgb24(frame.data(), frame.data(), width, height, stride);
    for (int32_t i = 0; i < width * 3; ++i) {
        EXPECT_EQ(src[i], frame[i]);
        EXPECT_EQ(BlendByte(src[i], src[stride + i], src[2 * stride + i]), frame[stride + i]);
        EXPECT_EQ(src[2 * stride + i], frame[2 * stride + i]);
    }
}

TEST(DEINTERLACE_SUITE, EachRowIsWrittenFromItsOwnStartAndPaddingKeepsItsValue) {
    // Width 5: 15 data bytes and one padding byte per row.
    const int32_t width = 5, height = 8, stride = 16;
    const std::vector<uint8_t> src = RandomFrame(stride, height, 5);
    std::vector<uint8_t> frame = src;
    DeinterlaceRgb24(frame.data(), frame.data(), width, height, stride);
    EXPECT_EQ(Expected(src, src, width, height, stride, true), frame);
    // The comparison above covers the padding as well; this one names the row whose padding byte
    // changed.
    for (int32_t r = 0; r < height; ++r) EXPECT_EQ(src[r * stride + 15], frame[r * stride + 15]) << "row " << r;
}

TEST(DEINTERLACE_SUITE, InPlaceAndSeparateAgreeOnRowOneAndDifferFromRowTwo) {
    // A column 203, 51, 100, 10: separately row 2 blends with the incoming 51.
    std::vector<uint8_t> src = {203, 0, 0, 0, 51, 0, 0, 0, 100, 0, 0, 0, 10, 0, 0, 0};
    std::vector<uint8_t> dst(src.size(), 0);
    DeinterlaceRgb24(dst.data(), src.data(), 1, 4, 4);
    EXPECT_EQ(203, dst[0]);
    EXPECT_EQ(101, dst[4]);
    // With separate buffers the row above is the original 51: 5 + 25 = 30, then 15 + 50 = 65
    // instead of the 77 of the in-place run.
    EXPECT_EQ(BlendByte(51, 100, 10), dst[8]);
    EXPECT_NE(77, dst[8]);
    EXPECT_EQ(10, dst[12]);
    // A separate run must leave its source unchanged.
    EXPECT_EQ((std::vector<uint8_t>{203, 0, 0, 0, 51, 0, 0, 0, 100, 0, 0, 0, 10, 0, 0, 0}), src);
}

TEST(DEINTERLACE_SUITE, WholeFramesMatchTheByteRule) {
    // Widths around the vector paths' blocks of 16, 32 and 64 pixels, with and without padding.
    struct Case {
        int32_t width, height, stride;
    };
    // Strides such as 3, 9 and 45 put rows at odd addresses, and the last case has 34 padding
    // bytes behind 30 data bytes, so row starts must come from the stride and not from the width.
    const Case cases[] = {
        {1, 5, 3},    {1, 5, 4},    {2, 4, 8},       {3, 9, 9},      {4, 6, 12},   {5, 7, 16},   {15, 5, 45},
        {16, 5, 48},  {17, 5, 52},  {31, 4, 96},     {32, 6, 96},    {33, 3, 100}, {48, 5, 160}, {100, 9, 300},
        {64, 5, 192}, {65, 4, 196}, {640, 12, 1920}, {721, 5, 2164}, {10, 4, 64},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        const std::vector<uint8_t> src = RandomFrame(c.stride, c.height, seed++);
        // Random previous content, different from the source, exposes padding that was copied or
        // cleared in the separate run.
        const std::vector<uint8_t> before = RandomFrame(c.stride, c.height, seed++);

        std::vector<uint8_t> inPlace = src;
        DeinterlaceRgb24(inPlace.data(), inPlace.data(), c.width, c.height, c.stride);
        EXPECT_EQ(Expected(src, src, c.width, c.height, c.stride, true), inPlace)
            << c.width << "x" << c.height << " stride " << c.stride << " in place";

        std::vector<uint8_t> dst = before;
        DeinterlaceRgb24(dst.data(), src.data(), c.width, c.height, c.stride);
        EXPECT_EQ(Expected(src, before, c.width, c.height, c.stride, false), dst)
            << c.width << "x" << c.height << " stride " << c.stride << " separate";
    }
}

TEST(DEINTERLACE_SUITE, SizesOutsideTheLimitsTouchNothing) {
    struct Case {
        int32_t width, height, stride;
    };
    // Width 4 needs 12 bytes a row, so stride 11 is one short. The two huge widths target 32-bit
    // overflow: 0x40000000 * 3 wraps to a negative number, and INT32_MAX * 3 wraps to 2147483645,
    // just below the given stride, so a wrapped product would pass as fitting.
    const Case cases[] = {
        {0, 4, 12},
        {-1, 4, 12},
        {4, 0, 12},
        {4, -3, 12},
        {4, 4, 11},
        {4, 4, 0},
        {4, 4, -12},
        {INT32_MIN, 4, 12},
        {4, INT32_MIN, 12},
        {0x40000000, 4, 12},
        {INT32_MAX, 2, INT32_MAX},
    };
    for (const Case& c : cases) {
        // The buffers stay at 48 bytes whatever the case claims, so the sizes have to be rejected
        // before any access.
        std::vector<uint8_t> src = RandomFrame(12, 4, 7);
        std::vector<uint8_t> dst(src.size(), 0x5A);
        const std::vector<uint8_t> srcBefore = src, dstBefore = dst;
        DeinterlaceRgb24(dst.data(), src.data(), c.width, c.height, c.stride);
        // The in-place call gets its own run because it takes the same pointer twice; the source
        // must come through both calls unchanged.
        DeinterlaceRgb24(src.data(), src.data(), c.width, c.height, c.stride);
        EXPECT_EQ(dstBefore, dst) << c.width << "x" << c.height << " stride " << c.stride;
        EXPECT_EQ(srcBefore, src) << c.width << "x" << c.height << " stride " << c.stride;
    }
}

namespace {

// Pages mapped so that a frame of a given length ends exactly where an
// inaccessible page starts, with another inaccessible page before the first
// page of the frame.
class GuardedFrame {
public:
    explicit GuardedFrame(size_t length) : m_nPage(PageSize()) {
        // Rounded up to whole pages, with two more for the guards. With 4096-byte pages a 36-byte
        // frame takes one data page and three mapped pages.
        m_nDataPages = (length + m_nPage - 1) / m_nPage;
        m_nMapped = (m_nDataPages + 2) * m_nPage;
        m_pMap = Map(m_nMapped);
        if (m_pMap == nullptr) return;
        uint8_t* pData = m_pMap + m_nPage;
        // Returning here leaves Frame() null, while the destructor still releases the mapping.
        if (!NoAccess(m_pMap, m_nPage) || !NoAccess(pData + m_nDataPages * m_nPage, m_nPage)) return;
        // Aligned to the end, not the start: the 36-byte frame begins at offset 8156 of the
        // mapping and ends at 8192, where the guard page starts. Unused bytes of the first data
        // page may lie in front of it.
        m_pFrame = pData + m_nDataPages * m_nPage - length;
    }
    ~GuardedFrame() {
        if (m_pMap != nullptr) Unmap(m_pMap, m_nMapped);
    }
    GuardedFrame(const GuardedFrame&) = delete;
    GuardedFrame& operator=(const GuardedFrame&) = delete;
    // Null when the pages could not be set up.
    uint8_t* Frame() const { return m_pFrame; }

private:
#ifdef _WIN32
    static size_t PageSize() {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
    }
    static uint8_t* Map(size_t length) {
        return static_cast<uint8_t*>(VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    }
    static bool NoAccess(uint8_t* p, size_t length) {
        // VirtualProtect fails without a place to store the old protection, even though it is not
        // used here.
        DWORD old = 0;
        return VirtualProtect(p, length, PAGE_NOACCESS, &old) != 0;
    }
    // MEM_RELEASE demands a size of 0 and frees the whole reservation, so the length goes unused.
    static void Unmap(uint8_t* p, size_t) { VirtualFree(p, 0, MEM_RELEASE); }
#else
    static size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
    static uint8_t* Map(size_t length) {
        void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure as MAP_FAILED, not null; converting it lets the constructor use one
        // check on both platforms.
        return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
    static bool NoAccess(uint8_t* p, size_t length) { return mprotect(p, length, PROT_NONE) == 0; }
    static void Unmap(uint8_t* p, size_t length) { munmap(p, length); }
#endif

    // Set in the initializer list, before the constructor body derives the other sizes from it.
    const size_t m_nPage;
    size_t m_nDataPages = 0;
    size_t m_nMapped = 0;
    uint8_t* m_pMap = nullptr;
    uint8_t* m_pFrame = nullptr;
};

} // namespace

TEST(DEINTERLACE_SUITE, FrameEndingAtAGuardPageIsNeverReadPast) {
    // Width 4 without padding is the shape the 32-bit word must not overrun;
    // the others end in a vector block or a pixel tail right before the page.
    struct Case {
        int32_t width, height;
    };
    // At 4 x 3 the frame is 36 bytes, and a four-byte read at the last three-byte pixel would
    // touch the guard page. Widths 17 and 33 leave one pixel after blocks of 16 or 32.
    const Case cases[] = {{4, 3}, {4, 5}, {1, 3}, {16, 4}, {17, 4}, {32, 3}, {33, 4}, {40, 3}, {70, 3}, {1920 / 3, 5}};
    for (const Case& c : cases) {
        const int32_t stride = c.width * 3;
        const size_t length = static_cast<size_t>(stride) * c.height;
        const std::vector<uint8_t> src = RandomFrame(stride, c.height, 42);

        GuardedFrame inPlace(length);
        // A fatal assertion, since the copy below would write through a null pointer.
        ASSERT_NE(nullptr, inPlace.Frame());
        std::copy(src.begin(), src.end(), inPlace.Frame());
        DeinterlaceRgb24(inPlace.Frame(), inPlace.Frame(), c.width, c.height, stride);
        EXPECT_EQ(Expected(src, src, c.width, c.height, stride, true),
                  std::vector<uint8_t>(inPlace.Frame(), inPlace.Frame() + length))
            << c.width << "x" << c.height;

        // Source and destination each get their own guard page, so reading past one and writing
        // past the other both fault.
        GuardedFrame from(length), to(length);
        ASSERT_NE(nullptr, from.Frame());
        ASSERT_NE(nullptr, to.Frame());
        std::copy(src.begin(), src.end(), from.Frame());
        // Sets the previous content that Expected is given below; without padding, every byte of
        // it is then overwritten.
        std::fill(to.Frame(), to.Frame() + length, 0);
        DeinterlaceRgb24(to.Frame(), from.Frame(), c.width, c.height, stride);
        EXPECT_EQ(Expected(src, std::vector<uint8_t>(length, 0), c.width, c.height, stride, false),
                  std::vector<uint8_t>(to.Frame(), to.Frame() + length))
            << c.width << "x" << c.height;
    }
}
