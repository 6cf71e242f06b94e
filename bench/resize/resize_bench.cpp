// Our resize against OpenCV's cv::resize on the renderer's typical frames,
// one thread each, measured in the same run; prints both times and the ratio.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ippi_resize.h"
#include "resize_cases.h"
#include "resize_dispatch.h"

namespace {

using Case = zelo::bench::ResizeCase;
constexpr auto& kCases = zelo::bench::kResizeCases;
using zelo::bench::DibStride;

// Times faster than OpenCV that every case should be. Only printed: timings
// on a shared machine vary too much to fail on.
constexpr double kGoal = 2.0;

cv::Mat NoiseFrame(int width, int height) {
    cv::Mat frame(height, width, CV_8UC3);
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(256));
    return frame;
}

void Ours(benchmark::State& state, const Case& c) {
    const int srcStride = DibStride(c.srcWidth), dstStride = DibStride(c.dstWidth);
    std::vector<Ipp8u> src(size_t(srcStride) * size_t(c.srcHeight));
    cv::Mat noise = NoiseFrame(c.srcWidth, c.srcHeight);
    for (int y = 0; y < c.srcHeight; ++y)
        std::copy(noise.ptr(y), noise.ptr(y) + 3 * c.srcWidth, src.begin() + ptrdiff_t(y) * srcStride);
    std::vector<Ipp8u> dst(size_t(dstStride) * size_t(c.dstHeight));
    const double xFactor = double(c.dstWidth) / c.srcWidth, yFactor = double(c.dstHeight) / c.srcHeight;
    for (auto _ : state) {
        const IppStatus status = ippiResize_8u_C3R(
            src.data(), {c.srcWidth, c.srcHeight}, srcStride, {0, 0, c.srcWidth, c.srcHeight}, dst.data(), dstStride,
            {c.dstWidth, c.dstHeight}, xFactor, yFactor, c.super ? IPPI_INTER_SUPER : IPPI_INTER_LINEAR);
        if (status != ippStsNoErr) state.SkipWithError("resize refused its arguments");
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}

void OpenCv(benchmark::State& state, const Case& c) {
    const cv::Mat src = NoiseFrame(c.srcWidth, c.srcHeight);
    cv::Mat dst(c.dstHeight, c.dstWidth, CV_8UC3);
    for (auto _ : state) {
        cv::resize(src, dst, dst.size(), 0, 0, c.super ? cv::INTER_AREA : cv::INTER_LINEAR);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
}

// Keeps every benchmark's time per iteration while printing as usual: the
// median when repetitions are asked for (--benchmark_repetitions=N).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")) continue;
            m_Times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf("\n%-38s %12s %12s %8s\n", "case (time per frame, us)", "ours", "opencv", "ratio");
        for (const Case& c : kCases) {
            const auto ours = m_Times.find(std::string("ours/") + c.name);
            const auto cv = m_Times.find(std::string("opencv/") + c.name);
            if (ours == m_Times.end() || cv == m_Times.end()) continue;
            const double ratio = cv->second / ours->second;
            std::printf("%-38s %12.1f %12.1f %7.2fx%s\n", c.name, ours->second, cv->second, ratio,
                        ratio < kGoal ? "  below the goal" : "");
        }
    }

private:
    std::map<std::string, double> m_Times;
};

} // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    ippStaticInit();
    std::printf("resize path: %s; ratio = OpenCV time / our time (goal: at least %.0f)\n",
                zelo::imaging::ResizePathName(zelo::imaging::FastestResizePath()), kGoal);
    for (const Case& c : kCases) {
        benchmark::RegisterBenchmark((std::string("ours/") + c.name).c_str(), Ours, c)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("opencv/") + c.name).c_str(), OpenCv, c)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
