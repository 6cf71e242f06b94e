// The resize as the 32-bit module ships it, timed under Wine on the cases of
// the native benchmark (the computation runs as it would on Windows; Wine
// only loads it). Prints the code path that the dispatch chose and, per
// case, the median time per call over batches of calls. The batches of a
// case are spread over several rounds through all cases, so that a burst of
// load on the machine falls on a few batches of each case, not on all of one.
//
//   bench_resize_win32.exe [--path=scalar|sse2|ssse3|avx2] [--rounds=N] [--batches=N] [--tsv]
//
// --path runs one code path by name instead of the dispatch's choice; --tsv
// prints "name<TAB>ms" lines for bench/resize/run.sh instead of the table.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ippi_resize.h"
#include "resize_cases.h"
#include "resize_dispatch.h"

namespace {

using zelo::bench::ResizeCase;
using zelo::imaging::ResizePath;

constexpr ResizePath kPaths[] = {ResizePath::Scalar, ResizePath::Sse2, ResizePath::Ssse3, ResizePath::Avx2};
constexpr double kBatchSeconds = 0.02;

double Seconds() {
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
    int rounds = 10;
    int batches = 3; // per case and round
    bool tsv = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (strncmp(arg, "--path=", 7) == 0) {
            const ResizePath* found = std::find_if(std::begin(kPaths), std::end(kPaths), [&](ResizePath path) {
                return strcmp(arg + 7, zelo::imaging::ResizePathName(path)) == 0;
            });
            if (found == std::end(kPaths)) return false;
            options.namedPath = true;
            options.path = *found;
        } else if (strncmp(arg, "--rounds=", 9) == 0) {
            options.rounds = atoi(arg + 9);
            if (options.rounds < 1) return false;
        } else if (strncmp(arg, "--batches=", 10) == 0) {
            options.batches = atoi(arg + 10);
            if (options.batches < 1) return false;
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
        : m_Case(c),
          m_Options(options),
          m_nSrcStride(zelo::bench::DibStride(c.srcWidth)),
          m_nDstStride(zelo::bench::DibStride(c.dstWidth)),
          m_Src(size_t(m_nSrcStride) * size_t(c.srcHeight)),
          m_Dst(size_t(m_nDstStride) * size_t(c.dstHeight)) {
        uint32_t noise = 2463534242u; // xorshift32: the content does not steer the resize
        for (uint8_t& byte : m_Src) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            byte = uint8_t(noise);
        }
    }

    IppStatus Call() {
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

    const ResizeCase& Case() const { return m_Case; }

    // Counts the calls that make a batch of about kBatchSeconds; false when
    // the resize refuses the call.
    bool Calibrate() {
        if (Call() != ippStsNoErr) return false;
        m_nCallsPerBatch = 1;
        for (double start = Seconds(); Seconds() - start < kBatchSeconds; ++m_nCallsPerBatch) Call();
        return true;
    }

    void TimeBatches(int batches) {
        for (int b = 0; b < batches; ++b) {
            const double start = Seconds();
            for (long i = 0; i < m_nCallsPerBatch; ++i) Call();
            m_SecondsPerCall.push_back((Seconds() - start) / double(m_nCallsPerBatch));
        }
    }

    double MedianSecondsPerCall() {
        std::nth_element(m_SecondsPerCall.begin(), m_SecondsPerCall.begin() + m_SecondsPerCall.size() / 2,
                         m_SecondsPerCall.end());
        return m_SecondsPerCall[m_SecondsPerCall.size() / 2];
    }

private:
    const ResizeCase& m_Case;
    const Options& m_Options;
    const int m_nSrcStride;
    const int m_nDstStride;
    std::vector<Ipp8u> m_Src;
    std::vector<Ipp8u> m_Dst;
    long m_nCallsPerBatch = 0;
    std::vector<double> m_SecondsPerCall;
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        fprintf(stderr,
                "usage: bench_resize_win32 [--path=scalar|sse2|ssse3|avx2] [--rounds=N] [--batches=N] "
                "[--tsv]\n");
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
    fprintf(notes, "); median of %d batches in %d rounds\n", options.rounds * options.batches, options.rounds);
    int status = 0;
    std::vector<std::unique_ptr<ResizeRun>> runs;
    for (const ResizeCase& c : zelo::bench::kResizeCases) {
        auto run = std::make_unique<ResizeRun>(c, options);
        if (run->Calibrate()) {
            runs.push_back(std::move(run));
        } else {
            fprintf(stderr, "bench: the resize refused %s\n", c.name);
            status = 1;
        }
    }
    for (int round = 0; round < options.rounds; ++round)
        for (const auto& run : runs) run->TimeBatches(options.batches);
    if (!options.tsv) printf("\n%-38s %10s\n", "case (time per frame)", "win32 ms");
    for (const auto& run : runs) {
        const double ms = run->MedianSecondsPerCall() * 1e3;
        if (options.tsv)
            printf("%s\t%.4f\n", run->Case().name, ms);
        else
            printf("%-38s %10.3f\n", run->Case().name, ms);
    }
    return status;
}
