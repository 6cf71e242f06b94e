// De-interlace of a 1920 x 1080 RGB24 frame in place, against memcpy of the
// same number of bytes measured in the same run. Prints both and the ratio of
// their throughputs.
#include "deinterlace.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t WIDTH = 1920;
constexpr int32_t HEIGHT = 1080;
constexpr int32_t STRIDE = ((WIDTH * 24 + 31) / 32) * 4;
constexpr size_t FRAME_BYTES = size_t(STRIDE) * HEIGHT;

std::vector<uint8_t> NoiseFrame() {
    std::mt19937 gen(1);
    std::vector<uint8_t> frame(FRAME_BYTES);
    for (uint8_t& b : frame) b = static_cast<uint8_t>(gen());
    return frame;
}

void DeinterlaceInPlace(benchmark::State& state) {
    std::vector<uint8_t> frame = NoiseFrame();
    for (auto _ : state) {
        DeinterlaceRgb24(frame.data(), frame.data(), WIDTH, HEIGHT, STRIDE);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FRAME_BYTES));
}

void MemcpyFrame(benchmark::State& state) {
    const std::vector<uint8_t> src = NoiseFrame();
    std::vector<uint8_t> dst(FRAME_BYTES);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), FRAME_BYTES);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FRAME_BYTES));
}

BENCHMARK(DeinterlaceInPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpyFrame)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per frame while the console shows the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) m_Seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Seconds(const std::string& name) const {
        auto it = m_Seconds.find(name);
        return it == m_Seconds.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_Seconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double deinterlace = reporter.Seconds("DeinterlaceInPlace");
    const double copy = reporter.Seconds("MemcpyFrame");
    if (deinterlace > 0.0 && copy > 0.0) {
        // Both times are in the benchmarks' unit (microseconds per frame).
        std::printf(
            "1920 x 1080 RGB24: de-interlace in place %.1f us, memcpy %.1f us; "
            "de-interlace throughput = %.2f x memcpy (goal >= 0.50)\n",
            deinterlace, copy, copy / deinterlace);
    }
    benchmark::Shutdown();
    return 0;
}
