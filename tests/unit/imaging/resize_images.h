// Images for the resize tests: a source whose row padding holds a value of its
// own and, like the end of the last row, is out of bounds for
// AddressSanitizer; and a destination canvas filled with a canary, with guard
// bytes before and after, that tells which bytes were written.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "ippi_resize.h"

namespace zelo::imaging::test {

class SourceImage {
public:
    static constexpr uint8_t kPadding = 0xEE;

    // Rows padding bytes apart beyond 3 * width; the last row ends the allocation.
    SourceImage(int width, int height, int padding = 0);
    ~SourceImage();
    SourceImage(const SourceImage&) = delete;
    SourceImage& operator=(const SourceImage&) = delete;

    void Fill(const std::function<uint8_t(int x, int y, int c)>& value);
    uint8_t At(int x, int y, int c) const { return m_pBits[size_t(y) * size_t(m_nStep) + size_t(3 * x + c)]; }
    const Ipp8u* Bits() const { return m_pBits; }
    int Step() const { return m_nStep; }
    IppiSize Size() const { return {m_nWidth, m_nHeight}; }
    IppiRect Whole() const { return {0, 0, m_nWidth, m_nHeight}; }

private:
    int m_nWidth;
    int m_nHeight;
    int m_nStep;
    size_t m_nLength;
    Ipp8u* m_pBits;
};

class Canvas {
public:
    static constexpr uint8_t kCanary = 0xA5;
    static constexpr int kGuard = 64;

    Canvas(int width, int height, int padding = 0, uint8_t canary = kCanary);

    Ipp8u* Origin() { return m_Bytes.data() + kGuard; }
    int Step() const { return m_nStep; }
    IppiSize Size() const { return {m_nWidth, m_nHeight}; }
    uint8_t At(int x, int y, int c) const { return m_Bytes[size_t(kGuard + y * m_nStep + 3 * x + c)]; }
    // Bytes that differ from the canary outside the block of columns x0 .. x0+w-1
    // and rows y0 .. y0+h-1 (guards and row padding included), and bytes of the
    // block that still hold it.
    int ChangedOutside(int x0, int y0, int w, int h) const;
    int UnchangedInside(int x0, int y0, int w, int h) const;
    bool Untouched() const { return ChangedOutside(0, 0, 0, 0) == 0; }
    uint8_t Canary() const { return m_nCanary; }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    bool InBlock(size_t index, int x0, int y0, int w, int h) const;

    int m_nWidth;
    int m_nHeight;
    int m_nStep;
    uint8_t m_nCanary;
    std::vector<uint8_t> m_Bytes;
};

} // namespace zelo::imaging::test
