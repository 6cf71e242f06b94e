/*
 * Builds the source and destination buffers of the resize tests and finds out which destination
 * bytes a call wrote. The source is laid out so that reading beyond a row's pixels shows up,
 * either as a foreign value or as an AddressSanitizer report. The canvas starts as one repeated
 * canary byte, and its two counters scan the whole buffer, with InBlock deciding which side of the
 * block each byte is on.
 */
#include "resize_images.h"

#include <algorithm>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELO_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZELO_TEST_ASAN 1
#endif
#ifdef ZELO_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace zelo::imaging::test {

// Members initialise in the order the class declares them, so m_nStep must stay ahead of
// m_nLength, and that ahead of m_pBits.
SourceImage::SourceImage(int width, int height, int padding)
    : m_nWidth(width),
      m_nHeight(height),
      m_nStep(3 * width + padding),
      m_nLength(size_t(height - 1) * size_t(m_nStep) + size_t(3 * width)),
      m_pBits(new Ipp8u[m_nLength]) {
    // Padding that some pixel took in would show in the results.
    std::fill(m_pBits, m_pBits + m_nLength, kPadding);
#ifdef ZELO_TEST_ASAN
    // AddressSanitizer can only mark the end of an 8-byte granule, so the
    // padding of a row is fully guarded when rows start on granules.
    for (int y = 0; y + 1 < height; ++y)
        ASAN_POISON_MEMORY_REGION(m_pBits + size_t(y) * size_t(m_nStep) + size_t(3 * width), size_t(padding));
#endif
}

SourceImage::~SourceImage() {
#ifdef ZELO_TEST_ASAN
    // The marks must be lifted before the memory goes back to the allocator.
    ASAN_UNPOISON_MEMORY_REGION(m_pBits, m_nLength);
#endif
    delete[] m_pBits;
}

void SourceImage::Fill(const std::function<uint8_t(int x, int y, int c)>& value) {
    for (int y = 0; y < m_nHeight; ++y)
        for (int x = 0; x < m_nWidth; ++x)
            for (int c = 0; c < 3; ++c) m_pBits[size_t(y) * size_t(m_nStep) + size_t(3 * x + c)] = value(x, y, c);
}

Canvas::Canvas(int width, int height, int padding, uint8_t canary)
    : m_nWidth(width),
      m_nHeight(height),
      m_nStep(3 * width + padding),
      m_nCanary(canary),
      m_Bytes(size_t(2 * kGuard) + size_t(height) * size_t(3 * width + padding), canary) {}

bool Canvas::InBlock(size_t index, int x0, int y0, int w, int h) const {
    // Without this, the subtraction below would wrap for the leading guard. The trailing guard
    // comes out as rows from m_nHeight on, outside any block that fits the canvas.
    if (index < size_t(kGuard)) return false;
    const size_t offset = index - size_t(kGuard);
    const int y = int(offset / size_t(m_nStep));
    const int byte = int(offset % size_t(m_nStep));
    return y >= y0 && y < y0 + h && byte >= 3 * x0 && byte < 3 * (x0 + w);
}

int Canvas::ChangedOutside(int x0, int y0, int w, int h) const {
    int changed = 0;
    for (size_t i = 0; i < m_Bytes.size(); ++i)
        if (m_Bytes[i] != m_nCanary && !InBlock(i, x0, y0, w, h)) ++changed;
    return changed;
}

// A written byte that happens to equal the canary counts as unchanged, so the source values must
// avoid it.
int Canvas::UnchangedInside(int x0, int y0, int w, int h) const {
    int unchanged = 0;
    for (size_t i = 0; i < m_Bytes.size(); ++i)
        if (m_Bytes[i] == m_nCanary && InBlock(i, x0, y0, w, h)) ++unchanged;
    return unchanged;
}

} // namespace zelo::imaging::test
