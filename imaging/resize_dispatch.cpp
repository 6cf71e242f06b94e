/*
 * Decides at run time which table of row kernels a resize runs on and passes the call to
 * ResizeRgb24. The public entry point reads a cached table pointer and fills it through
 * ippStaticInit when it is still null, while the calls that name a path check processor support
 * first and leave the cache alone. Support is worked out from cpuid on each query, and builds
 * without ZELO_IMAGING_SIMD offer the scalar path alone.
 */
#include "resize_dispatch.h"

#include <atomic>
#include <initializer_list>

#ifdef ZELO_IMAGING_SIMD
#include <cpuid.h>
#endif

#include "resize_engine.h"
#include "resize_kernels.h"

namespace zelo::imaging {
namespace {

#ifdef ZELO_IMAGING_SIMD
struct CpuFeatures {
    bool sse2 = false;
    bool ssse3 = false;
    bool avx2 = false;
};

// Each flag requires the one below it, so avx2 implies ssse3 and sse2; the AVX2 kernels rely on
// this, since they finish rows with SSSE3 helpers. If cpuid leaf 1 is unavailable, all flags stay
// false.
CpuFeatures DetectCpu() {
    CpuFeatures features;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return features;
    features.sse2 = (edx & bit_SSE2) != 0;
    features.ssse3 = features.sse2 && (ecx & bit_SSSE3) != 0;
    // AVX2 needs the operating system to save the YMM registers too.
    const bool osSavesYmm = [&] {
        // xgetbv faults unless the system has enabled XSAVE, so OSXSAVE must be tested before it
        // runs.
        if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
        unsigned lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        // Bits 1 and 2 stand for the XMM and YMM state; both must be set.
        return (lo & 6u) == 6u;
    }();
    // __cpuid_count does not check that the leaf exists, hence the test of the highest one. It
    // also overwrites ecx, which osSavesYmm has read by then.
    if (osSavesYmm && __get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        features.avx2 = features.ssse3 && (ebx & bit_AVX2) != 0;
    }
    return features;
}
#endif

const ResizeKernels& KernelsFor(ResizePath path) {
    switch (path) {
#ifdef ZELO_IMAGING_SIMD
    case ResizePath::Sse2:
        return kSse2Kernels;
    case ResizePath::Ssse3:
        return kSsse3Kernels;
    case ResizePath::Avx2:
        return kAvx2Kernels;
#endif
    // Serves Scalar and, in builds without the vector tables, any other value; callers check
    // support before asking.
    default:
        return kScalarKernels;
    }
}

// Set once by the first ippStaticInit or resize; every later choice is the same.
std::atomic<const ResizeKernels*> g_activeKernels{nullptr};

// Threads that race here all store the same pointer to a constant table, so no lock is needed.
const ResizeKernels& ActiveKernels() {
    const ResizeKernels* kernels = g_activeKernels.load(std::memory_order_acquire);
    if (!kernels) {
        ippStaticInit();
        kernels = g_activeKernels.load(std::memory_order_acquire);
    }
    return *kernels;
}

} // namespace

const char* ResizePathName(ResizePath path) {
    switch (path) {
    case ResizePath::Scalar:
        return "scalar";
    case ResizePath::Sse2:
        return "sse2";
    case ResizePath::Ssse3:
        return "ssse3";
    case ResizePath::Avx2:
        return "avx2";
    }
    return "unknown";
}

bool IsResizePathSupported(ResizePath path) {
    if (path == ResizePath::Scalar) return true;
#ifdef ZELO_IMAGING_SIMD
    const CpuFeatures cpu = DetectCpu();
    switch (path) {
    case ResizePath::Sse2:
        return cpu.sse2;
    case ResizePath::Ssse3:
        return cpu.ssse3;
    case ResizePath::Avx2:
        return cpu.avx2;
    default:
        break;
    }
#endif
    return false;
}

// Tries the paths from widest to narrowest, so the first supported one wins.
ResizePath FastestResizePath() {
    for (ResizePath path : {ResizePath::Avx2, ResizePath::Ssse3, ResizePath::Sse2})
        if (IsResizePathSupported(path)) return path;
    return ResizePath::Scalar;
}

IppStatus ResizeOnPath(ResizePath path, const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst,
                       int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor, int interpolation) {
    if (!IsResizePathSupported(path)) return ippStsNotSupportedCpu;
    return ResizeRgb24(KernelsFor(path), pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor,
                       interpolation);
}

IppStatus ResizeOnPathGeneral(ResizePath path, const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi,
                              Ipp8u* pDst, int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor,
                              int interpolation) {
    // The processor check precedes the argument checks, so an unsupported path is reported even
    // when pSrc is null.
    if (!IsResizePathSupported(path)) return ippStsNotSupportedCpu;
    // Works on a copy because the shared table is constant; with reduce null, ResizeRgb24 goes
    // straight to AreaAverage.
    ResizeKernels general = KernelsFor(path);
    general.reduce = nullptr;
    return ResizeRgb24(general, pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor,
                       interpolation);
}

} // namespace zelo::imaging

extern "C" IppStatus ippStaticInit(void) {
    using namespace zelo::imaging;
    g_activeKernels.store(&KernelsFor(FastestResizePath()), std::memory_order_release);
    return ippStsNoErr;
}

extern "C" IppStatus ippiResize_8u_C3R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* pDst,
                                       int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor,
                                       int interpolation) {
    using namespace zelo::imaging;
    return ResizeRgb24(ActiveKernels(), pSrc, srcSize, srcStep, srcRoi, pDst, dstStep, dstRoiSize, xFactor, yFactor,
                       interpolation);
}
