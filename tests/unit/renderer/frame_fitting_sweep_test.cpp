// One digest of FitFrame over a broad sweep of frame and camera sizes, with
// and without keep-aspect: each fit's result, offset and interpolation mode
// and the exact bits of both factors. The native build and the 32-bit
// Windows build compile this same file and must both reach kSweepDigest, so
// a build whose double arithmetic differs (x87 extended precision keeps
// W / w and w * Y unrounded and moves bars by a pixel, or makes them vanish)
// fails here.
#include "frame_fitting.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <ios>
#include <vector>

#include "camera_protocol.h"

namespace {

// The value IEEE double arithmetic gives, as the native build computes it.
// It changes only when the fitting rules change; then take the new value
// that this test prints from the native build, and the Windows build must
// print the same.
constexpr uint64_t kSweepDigest = 0xE4D4240C2A958A09ull;

// 64-bit FNV-1a, fed least significant byte first, so that the digest does
// not depend on the byte order of the machine.
class Digest {
public:
    void AddWord(uint64_t word) {
        for (int i = 0; i < 8; ++i) {
            m_value ^= (word >> (8 * i)) & 0xFF;
            m_value *= 0x100000001B3ull;
        }
    }
    void AddDouble(double value) {
        uint64_t bits = 0;
        memcpy(&bits, &value, sizeof bits);
        AddWord(bits);
    }
    uint64_t value() const { return m_value; }

private:
    uint64_t m_value = 0xCBF29CE484222325ull;
};

struct Size {
    int32_t width, height;
};

// Camera sizes: the common video formats, plus a few tiny ones.
const Size kCameras[] = {
    {1, 1},     {2, 3},     {5, 3},     {160, 120}, {176, 144},  {320, 240},  {352, 288},   {640, 360},   {640, 480},
    {704, 576}, {720, 480}, {720, 576}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080},
};

// Frame widths and heights: every sixth from 1 to 1999 and the sides of the
// common formats and of the worked cases, so that the frames cover all
// aspect ratios up to 1999 : 1 and the bar tolerance's neighbourhood.
std::vector<int32_t> FrameSides() {
    std::vector<int32_t> sides;
    for (int32_t side = 1; side < 2000; side += 6) sides.push_back(side);
    for (int32_t side : {100, 120, 144, 176, 240, 288, 352, 360, 475,  476,  480,  540,  576, 600,
                         633, 634, 640, 704, 720, 768, 800, 960, 1000, 1024, 1080, 1280, 1920}) {
        sides.push_back(side);
    }
    return sides;
}

uint64_t SweepDigest() {
    const std::vector<int32_t> sides = FrameSides();
    Digest digest;
    for (const Size& cam : kCameras) {
        int32_t stride = 0;
        CameraRowLengthChecked(cam.width, &stride);
        for (int32_t width : sides) {
            for (int32_t height : sides) {
                for (bool keep : {false, true}) {
                    FrameFit fit{};
                    const bool fitted = FitFrame(width, height, cam.width, cam.height, stride, keep, &fit);
                    digest.AddWord(fitted);
                    if (!fitted) continue;
                    digest.AddDouble(fit.xFactor);
                    digest.AddDouble(fit.yFactor);
                    digest.AddWord(static_cast<uint32_t>(fit.offset));
                    digest.AddWord(static_cast<uint32_t>(fit.interpolation));
                }
            }
        }
    }
    return digest.value();
}

TEST(FrameFitSweep, EveryBuildComputesTheSameFits) {
    const uint64_t digest = SweepDigest();
    EXPECT_EQ(kSweepDigest, digest) << "this build's sweep digest is 0x" << std::hex << digest;
}

} // namespace
