// The resize as the 32-bit module ships it, timed under Wine on the cases of
// the native benchmark (the computation runs as it would on Windows; Wine
// only loads it). Prints the code path that the dispatch chose and, per
// case, the median time per call over repeated batches.
//
//   bench_resize_win32.exe [--path=scalar|sse2|ssse3|avx2] [--repetitions=N] [--tsv]
//
// --path runs one code path by name instead of the dispatch's choice; --tsv
// prints "name<TAB>ms" lines for bench/resize/run.sh instead of the table.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "ippi_resize.h"
#include "resize_cases.h"
#include "resize_dispatch.h"

namespace {

using zelo::bench::ResizeCase;
using zelo::imaging::ResizePath;

constexpr ResizePath kPaths[] = {ResizePath::Scalar, ResizePath::Sse2, ResizePath::Ssse3, ResizePath::Avx2};
constexpr double kBatchSeconds = 0.02;

double Seconds()
{
    static const double ticksPerSecond = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return double(frequency.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) / ticksPerSecond;
}

struct Options {
    bool namedPath = false;
    ResizePath path = ResizePath::Scalar;
    int repetitions = 15;
    bool tsv = false;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (strncmp(arg, "--path=", 7) == 0) {
            const ResizePath* found = std::find_if(std::begin(kPaths), std::end(kPaths), [&](ResizePath path) {
                return strcmp(arg + 7, zelo::imaging::ResizePathName(path)) == 0;
            });
            if (found == std::end(kPaths))
                return false;
            options.namedPath = true;
            options.path = *found;
        } else if (strncmp(arg, "--repetitions=", 14) == 0) {
            options.repetitions = atoi(arg + 14);
            if (options.repetitions < 1)
                return false;
        } else if (strcmp(arg, "--tsv") == 0) {
            options.tsv = true;
        } else {
            return false;
        }
    }
    return true;
}

// One case's frames and the call that the timing loop repeats.
class ResizeRun {
public:
    ResizeRun(const ResizeCase& c, const Options& options)
        : m_Case(c), m_Options(options), m_nSrcStride(zelo::bench::DibStride(c.srcWidth)),
          m_nDstStride(zelo::bench::DibStride(c.dstWidth)), m_Src(size_t(m_nSrcStride) * size_t(c.srcHeight)),
          m_Dst(size_t(m_nDstStride) * size_t(c.dstHeight))
    {
        uint32_t noise = 2463534242u; // xorshift32: the content does not steer the resize
        for (uint8_t& byte : m_Src) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            byte = uint8_t(noise);
        }
    }

    IppStatus Call()
    {
        const ResizeCase& c = m_Case;
        const IppiSize srcSize{c.srcWidth, c.srcHeight};
        const IppiRect srcRoi{0, 0, c.srcWidth, c.srcHeight};
        const IppiSize dstSize{c.dstWidth, c.dstHeight};
        const double xFactor = double(c.dstWidth) / c.srcWidth, yFactor = double(c.dstHeight) / c.srcHeight;
        const int interpolation = c.super ? IPPI_INTER_SUPER : IPPI_INTER_LINEAR;
        if (m_Options.namedPath)
            return zelo::imaging::ResizeOnPath(m_Options.path, m_Src.data(), srcSize, m_nSrcStride, srcRoi,
                                               m_Dst.data(), m_nDstStride, dstSize, xFactor, yFactor, interpolation);
        return ippiResize_8u_C3R(m_Src.data(), srcSize, m_nSrcStride, srcRoi, m_Dst.data(), m_nDstStride, dstSize,
                                 xFactor, yFactor, interpolation);
    }

    // Median seconds per call over the repetitions, each a batch of about
    // kBatchSeconds; negative when the resize refused the call.
    double MedianSecondsPerCall()
    {
        if (Call() != ippStsNoErr)
            return -1;
        long calls = 1;
        for (double start = Seconds(); Seconds() - start < kBatchSeconds; ++calls)
            Call();
        std::vector<double> perCall;
        for (int r = 0; r < m_Options.repetitions; ++r) {
            const double start = Seconds();
            for (long i = 0; i < calls; ++i)
                Call();
            perCall.push_back((Seconds() - start) / double(calls));
        }
        std::nth_element(perCall.begin(), perCall.begin() + perCall.size() / 2, perCall.end());
        return perCall[perCall.size() / 2];
    }

private:
    const ResizeCase& m_Case;
    const Options& m_Options;
    const int m_nSrcStride;
    const int m_nDstStride;
    std::vector<Ipp8u> m_Src;
    std::vector<Ipp8u> m_Dst;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        fprintf(stderr, "usage: bench_resize_win32 [--path=scalar|sse2|ssse3|avx2] [--repetitions=N] [--tsv]\n");
        return 2;
    }
    if (options.namedPath && !zelo::imaging::IsResizePathSupported(options.path)) {
        fprintf(stderr, "bench: this processor does not offer the %s path\n",
                zelo::imaging::ResizePathName(options.path));
        return 1;
    }
    ippStaticInit();
    const ResizePath path = options.namedPath ? options.path : zelo::imaging::FastestResizePath();
    // On stderr with --tsv, so that the table's reader sees only cases.
    FILE* notes = options.tsv ? stderr : stdout;
    fprintf(notes, "win32 resize path: %s (offered:", zelo::imaging::ResizePathName(path));
    for (ResizePath offered : kPaths)
        if (zelo::imaging::IsResizePathSupported(offered))
            fprintf(notes, " %s", zelo::imaging::ResizePathName(offered));
    fprintf(notes, "); median of %d batches\n", options.repetitions);
    if (!options.tsv)
        printf("\n%-38s %10s\n", "case (time per frame)", "win32 ms");
    int status = 0;
    for (const ResizeCase& c : zelo::bench::kResizeCases) {
        ResizeRun run(c, options);
        const double seconds = run.MedianSecondsPerCall();
        if (seconds < 0) {
            fprintf(stderr, "bench: the resize refused %s\n", c.name);
            status = 1;
            continue;
        }
        if (options.tsv)
            printf("%s\t%.4f\n", c.name, seconds * 1e3);
        else
            printf("%-38s %10.3f\n", c.name, seconds * 1e3);
        fflush(stdout);
    }
    return status;
}
