// The weave of a frame's two fields into one picture (and its undoing for a
// write) beside memcpy of the same bytes, which is what a player would pay
// with no weave at all. The two run in turns (in_turns.h); the run ends
// with the time ratios and their target.
//   oxm_bench_weave [--benchmark_min_time=0.2] [other Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../in_turns.h"
#include "OxmFile.h"
#include "clip/frame_buffers.h"

namespace {

constexpr uint32_t kRowBytes = 1440;
constexpr double kTargetRatio = 1.3;

// Each repetition's times; the table gives the median repetition by ratio.
struct Figures {
    const char* what;
    std::vector<oxmbench::TurnTimes> runs;
};
Figures gFigures[2] = {{"weave 576 lines / memcpy", {}}, {"unweave 576 lines / memcpy", {}}};

// Page-aligned bytes, as a pool buffer or a framework's frame would be.
struct Plane {
    explicit Plane(size_t n) : storage(n + 4096, 0x5A) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(storage.data());
        data = storage.data() + (4096 - base % 4096) % 4096;
    }
    std::vector<uint8_t> storage;
    uint8_t* data;
};

void compare(benchmark::State& state, OXMLIB_FIELD_ORDER order, bool weave, Figures& figures) {
    const uint32_t lines = static_cast<uint32_t>(state.range(0));
    const size_t fieldBytes = size_t{lines} * kRowBytes, frameBytes = 2 * fieldBytes;
    Plane field1(fieldBytes), field2(fieldBytes), picture(frameBytes), copySource(frameBytes), copyTarget(frameBytes);
    uint8_t* fields[2] = {field1.data, field2.data};
    const uint8_t* constFields[2] = {field1.data, field2.data};
    auto runOurs = [&] {
        if (weave) {
            oxm::weaveFields(constFields, 2, lines, kRowBytes, order, picture.data, kRowBytes);
        } else {
            oxm::unweaveFields(picture.data, kRowBytes, 2, lines, kRowBytes, order, fields);
        }
        benchmark::DoNotOptimize(picture.data);
        benchmark::ClobberMemory();
    };
    auto runPeer = [&] {
        std::memcpy(copyTarget.data, copySource.data, frameBytes);
        benchmark::DoNotOptimize(copyTarget.data);
        benchmark::ClobberMemory();
    };
    figures.runs.push_back(oxmbench::timeInTurns(state, runOurs, runPeer));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameBytes));
}

void BM_Weave576_AgainstMemcpy(benchmark::State& state) {
    compare(state, OXMLIB_FIELD_ORDER_TOP_FIRST, true, gFigures[0]);
}
void BM_Unweave576_AgainstMemcpy(benchmark::State& state) {
    compare(state, OXMLIB_FIELD_ORDER_TOP_FIRST, false, gFigures[1]);
}

BENCHMARK(BM_Weave576_AgainstMemcpy)->Arg(288)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Unweave576_AgainstMemcpy)->Arg(288)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-40s %10s %10s %8s  %s\n", "comparison (time ratio ours / peer)", "ours us", "peer us", "ratio",
                "target");
    for (Figures& f : gFigures) {
        if (f.runs.empty()) continue;
        const auto ratioOf = [](const oxmbench::TurnTimes& t) { return t.oursUs / t.peerUs; };
        std::sort(f.runs.begin(), f.runs.end(),
                  [&](const oxmbench::TurnTimes& a, const oxmbench::TurnTimes& b) { return ratioOf(a) < ratioOf(b); });
        const oxmbench::TurnTimes& median = f.runs[f.runs.size() / 2];
        const double ratio = ratioOf(median);
        std::printf("%-40s %10.1f %10.1f %8.3f  <= %.2f %s\n", f.what, median.oursUs, median.peerUs, ratio,
                    kTargetRatio, ratio <= kTargetRatio ? "met" : "MISSED");
    }
    return 0;
}
