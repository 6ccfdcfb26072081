// Benchmarks of the line blend, BGRX to UYVY and the field conversion, each
// next to its peer; the run ends with a table of time ratios and targets.
//   oxm_bench_video [--benchmark_min_time=0.2] [other Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <libyuv.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include "../in_turns.h"
#include "OxmFile.h"
#include "brennik/brennik_rows.h"
#include "cpu_features.h"
#include "brennik.h"

namespace {

// A packed 4:2:2 line takes two bytes per pixel, so one 720-pixel line is 1440 bytes; the UYVY
// planes below are whole numbers of such lines, while BGRX sources use four bytes per pixel
// instead.
constexpr int kWidth = 720, kLineBytes = 2 * kWidth;

// A plane placed at a fixed distance from a page boundary. Each role (first
// source, second source, destination) gets its own distance, the same for
// every benchmark, so that ours and the peers meet the same cache-set and
// 4K-aliasing conditions whatever the allocator did before.
class Plane {
public:
    // The storage holds n plus two pages: the skip up to the next page boundary is at most 4095
    // bytes and the largest role offset is 2752, so the n usable bytes always fit inside it.
    Plane(size_t n, unsigned role, unsigned seed = 0) : storage_(n + 2 * kPage), size_(n) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(storage_.data());
        // The outer modulo makes an already aligned base skip 0 bytes rather than a whole page;
        // role % 3 keeps any role number inside the three offsets.
        data_ = storage_.data() + ((kPage - base % kPage) % kPage) + kOffsets[role % 3];
        // A fixed seed gives the same bytes on every run, and planes with different seeds hold
        // different contents; each byte is the low eight bits of one draw.
        std::mt19937 rng(seed);
        for (size_t i = 0; i < n; ++i) data_[i] = static_cast<uint8_t>(rng());
    }
    uint8_t* data() { return data_; }
    size_t size() const { return size_; }
    uint8_t& operator[](size_t i) { return data_[i]; }

private:
    static constexpr size_t kPage = 4096;
    static constexpr size_t kOffsets[3] = {0, 1344, 2752};
    std::vector<uint8_t> storage_;
    // Points into storage_'s heap block, never at its start unless the base was aligned and the
    // role is 0.
    uint8_t* data_;
    size_t size_;
};

// Only seed 2 takes the second-source distance; every other seed takes the first. So in the blend
// benchmarks, a (seed 1) and b (seed 2) sit at different distances, and outputs always take the
// third.
Plane randomPlane(size_t n, unsigned seed) { return Plane(n, seed == 2 ? 1 : 0, seed); }
Plane outputPlane(size_t n) { return Plane(n, 2); }

// Multiplies the bytes of one iteration by the iteration count so Google Benchmark can print a
// rate; callers pass destination bytes, except the BGRX tests, which pass source bytes.
void setBytes(benchmark::State& state, size_t bytesPerIteration) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerIteration));
}

// ------------------------------------------------- line blend, 1440 x 243
constexpr int kBlendLines = 243;
// The second line gets weight 100 and the first 255 - 100 = 155.
constexpr uint32_t kBlendFraction = 100;  // not a special case for libyuv either

// Calls the dispatching blendLine once per line with the width in pixels (720); the row test below
// calls a chosen row directly with the width in bytes (1440).
void BM_Blend_Oxm(benchmark::State& state) {
    Plane a = randomPlane(kLineBytes * kBlendLines, 1), b = randomPlane(kLineBytes * kBlendLines, 2);
    Plane d = outputPlane(a.size());
    for (auto _ : state) {
        for (int j = 0; j < kBlendLines; ++j)
            oxm::brennik::blendLine(&a[j * kLineBytes], 255 - kBlendFraction, &b[j * kLineBytes], kBlendFraction,
                                    &d[j * kLineBytes], kWidth);
        // Together with ClobberMemory this keeps the stores to d from being dropped as unused.
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, d.size());
}

void BM_Blend_OxmRow(benchmark::State& state) {
    // The argument is the oxm::cpu::Level value; rowAt gives null when this processor has no row
    // of that level, and such runs are skipped with an error, which the reporter below ignores.
    const auto level = static_cast<oxm::cpu::Level>(state.range(0));
    auto row = oxm::cpu::rowAt(oxm::brennik::kBlendRows, level);
    if (row == nullptr) {
        state.SkipWithError("no row of that level on this processor");
        return;
    }
    // The level name is shown next to the result so the registered arguments can be told apart.
    state.SetLabel(oxm::cpu::levelName(level));
    Plane a = randomPlane(kLineBytes * kBlendLines, 1), b = randomPlane(kLineBytes * kBlendLines, 2);
    Plane d = outputPlane(a.size());
    for (auto _ : state) {
        for (int j = 0; j < kBlendLines; ++j)
            row(&a[j * kLineBytes], 255 - kBlendFraction, &b[j * kLineBytes], kBlendFraction, &d[j * kLineBytes],
                kLineBytes);
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, d.size());
}

// One call covers the whole plane, treated as bytes: width 1440, 243 lines, stride 1440 on all
// three planes.
void BM_Blend_LibyuvInterpolatePlane(benchmark::State& state) {
    Plane a = randomPlane(kLineBytes * kBlendLines, 1), b = randomPlane(kLineBytes * kBlendLines, 2);
    Plane d = outputPlane(a.size());
    for (auto _ : state) {
        libyuv::InterpolatePlane(a.data(), kLineBytes, b.data(), kLineBytes, d.data(), kLineBytes, kLineBytes,
                                 kBlendLines, kBlendFraction);
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, d.size());
}

// A plain copy of the same byte count; its comparison carries no target and is printed for
// information only.
void BM_Blend_Memcpy(benchmark::State& state) {
    Plane a = randomPlane(kLineBytes * kBlendLines, 1);
    Plane d = outputPlane(a.size());
    for (auto _ : state) {
        std::memcpy(d.data(), a.data(), a.size());
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, d.size());
}

// ---------------------------------------------------------- BGRX to UYVY
void BM_Bgrx_Oxm(benchmark::State& state) {
    // Lines per picture, 486 or 576 as registered.
    const int h = static_cast<int>(state.range(0));
    Plane src = randomPlane(size_t{4} * kWidth * h, 3);
    Plane d = outputPlane(size_t{2} * kWidth * h);
    for (auto _ : state) {
        for (int j = 0; j < h; ++j) oxm::brennik::bgrxToUyvy(&d[static_cast<size_t>(j) * kLineBytes], &src[static_cast<size_t>(j) * 4 * kWidth], kWidth);
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    // Counts source bytes: 720 × 486 × 4 = 1,399,680 per iteration for the 486-line case.
    setBytes(state, src.size());
}

void BM_Bgrx_OxmRow(benchmark::State& state) {
    // Arguments are {lines, level}, so the level is range(1) here and range(0) is the height.
    const auto level = static_cast<oxm::cpu::Level>(state.range(1));
    auto row = oxm::cpu::rowAt(oxm::brennik::kBgrxToUyvyRows, level);
    if (row == nullptr) {
        state.SkipWithError("no row of that level on this processor");
        return;
    }
    state.SetLabel(oxm::cpu::levelName(level));
    const int h = static_cast<int>(state.range(0));
    Plane src = randomPlane(size_t{4} * kWidth * h, 3);
    Plane d = outputPlane(size_t{2} * kWidth * h);
    for (auto _ : state) {
        for (int j = 0; j < h; ++j) row(&src[static_cast<size_t>(j) * 4 * kWidth], &d[static_cast<size_t>(j) * kLineBytes], kWidth);
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, src.size());
}

// libyuv's ARGB is stored B, G, R, A in memory, the same byte order as these BGRX lines.
void BM_Bgrx_LibyuvARGBToUYVY(benchmark::State& state) {
    const int h = static_cast<int>(state.range(0));
    Plane src = randomPlane(size_t{4} * kWidth * h, 3);
    Plane d = outputPlane(size_t{2} * kWidth * h);
    for (auto _ : state) {
        libyuv::ARGBToUYVY(src.data(), 4 * kWidth, d.data(), kLineBytes, kWidth, h);
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, src.size());
}

// ------------------------------------------------------ field conversion
void convert(Plane& src, unsigned sw, unsigned sh, OXMLIB_FRAMETYPE st, Plane& dst,
             unsigned dw, unsigned dh, OXMLIB_FRAMETYPE dt, bool interpolate) {
    // Null is passed for the second buffer of each side, so each benchmark supplies a single UYVY
    // plane per side.
    OxmFieldConvertorYUV(src.data(), nullptr, sw, sh, st, dst.data(), nullptr, dw, dh, dt, interpolate);
}

// Field 2 to field 2 with no interpolation; its peer copies the 240 lines starting one line into
// the 243-line source.
void BM_Copy243To240_Oxm(benchmark::State& state) {
    Plane src = randomPlane(kLineBytes * 243, 4);
    Plane d = outputPlane(kLineBytes * 240);
    for (auto _ : state) {
        convert(src, kWidth, 243, OXMLIB_FRAMETYPE_FIELD2, d, kWidth, 240, OXMLIB_FRAMETYPE_FIELD2, false);
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, d.size());
}

void BM_Copy243To240_Memcpy(benchmark::State& state) {
    Plane src = randomPlane(kLineBytes * 243, 4);
    Plane d = outputPlane(kLineBytes * 240);
    for (auto _ : state) {
        std::memcpy(d.data(), src.data() + kLineBytes, d.size());
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, d.size());
}

// A 243-line frame squeezed to a 240-line field 1 with interpolation.
void BM_Squeeze243To240_Oxm(benchmark::State& state) {
    Plane src = randomPlane(kLineBytes * 243, 5);
    Plane d = outputPlane(kLineBytes * 240);
    for (auto _ : state) {
        convert(src, kWidth, 243, OXMLIB_FRAMETYPE_FRAME, d, kWidth, 240, OXMLIB_FRAMETYPE_FIELD1, true);
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, d.size());
}

void BM_Squeeze243To240_LibyuvScalePlane(benchmark::State& state) {
    Plane src = randomPlane(kLineBytes * 243, 5);
    Plane d = outputPlane(kLineBytes * 240);
    for (auto _ : state) {
        // The UYVY plane is scaled as a 1440-byte-wide gray plane, so only the height changes and
        // the horizontal scale is 1:1.
        libyuv::ScalePlane(src.data(), kLineBytes, kLineBytes, 243, d.data(), kLineBytes, kLineBytes, 240,
                           libyuv::kFilterBilinear);
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, d.size());
}

void BM_Field1ToField2_Oxm(benchmark::State& state) {
    Plane src = randomPlane(kLineBytes * 240, 6);
    Plane d = outputPlane(kLineBytes * 240);
    for (auto _ : state) {
        convert(src, kWidth, 240, OXMLIB_FRAMETYPE_FIELD1, d, kWidth, 240, OXMLIB_FRAMETYPE_FIELD2, true);
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, d.size());
}

// The source has 241 lines so that the second source, which starts one line in, still covers 240
// whole lines inside the plane; the weight 128 averages each line with the next.
void BM_Field1ToField2_LibyuvInterpolatePlane(benchmark::State& state) {
    Plane src = randomPlane(kLineBytes * 241, 6);
    Plane d = outputPlane(kLineBytes * 240);
    for (auto _ : state) {
        libyuv::InterpolatePlane(src.data(), kLineBytes, src.data() + kLineBytes, kLineBytes, d.data(), kLineBytes,
                                 kLineBytes, 240, 128);
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, d.size());
}

// Ours and the peer field by field in turns (in_turns.h).
void BM_Field1ToField2_OursAgainstLibyuv(benchmark::State& state) {
    // Same 241-line source and peer call as above, but both share one benchmark so they are timed
    // alternately on the same data.
    Plane src = randomPlane(kLineBytes * 241, 6);
    Plane ours = outputPlane(kLineBytes * 240), peer = outputPlane(kLineBytes * 240);
    auto runOurs = [&] {
        convert(src, kWidth, 240, OXMLIB_FRAMETYPE_FIELD1, ours, kWidth, 240, OXMLIB_FRAMETYPE_FIELD2, true);
        benchmark::DoNotOptimize(ours.data());
        benchmark::ClobberMemory();
    };
    auto runPeer = [&] {
        libyuv::InterpolatePlane(src.data(), kLineBytes, src.data() + kLineBytes, kLineBytes, peer.data(),
                                 kLineBytes, kLineBytes, 240, 128);
        benchmark::DoNotOptimize(peer.data());
        benchmark::ClobberMemory();
    };
    // The reporter picks up this run's ours_us and peer_us counters and files them under /ours and
    // /peer.
    oxmbench::timeInTurns(state, runOurs, runPeer);
}

// Width 720 to 640 without interpolation; the destination lines are 2 × 640 = 1280 bytes.
void BM_Width720To640_Oxm(benchmark::State& state) {
    Plane src = randomPlane(kLineBytes * 240, 7);
    Plane d = outputPlane(2 * 640 * 240);
    for (auto _ : state) {
        convert(src, kWidth, 240, OXMLIB_FRAMETYPE_FIELD1, d, 640, 240, OXMLIB_FRAMETYPE_FIELD1, false);
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, d.size());
}

void BM_Width720To640_SwscalePoint(benchmark::State& state) {
    Plane src = randomPlane(kLineBytes * 240, 7);
    Plane d = outputPlane(2 * 640 * 240);
    // The context is built once, outside the timed loop, so only sws_scale is measured.
    SwsContext* ctx = sws_getContext(kWidth, 240, AV_PIX_FMT_UYVY422, 640, 240, AV_PIX_FMT_UYVY422, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    if (ctx == nullptr) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    // The packed format uses only the first plane; the other pointers and strides stay null and 0.
    const uint8_t* srcSlice[4] = {src.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {kLineBytes, 0, 0, 0};
    uint8_t* dstSlice[4] = {d.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {2 * 640, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(ctx, srcSlice, srcStride, 0, 240, dstSlice, dstStride);
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    // Only reached with a valid context, since the failure path returned before the loop.
    sws_freeContext(ctx);
    setBytes(state, d.size());
}

// Half-line shift of a 720 x 243 field in place (no peer).
void BM_HalfLineShift_Oxm(benchmark::State& state) {
    // The shift works in place, so each iteration shifts the previous result; the size and cost
    // per iteration stay the same.
    Plane plane = randomPlane(kLineBytes * 243, 8);
    for (auto _ : state) {
        OxmHalfLineShift(kWidth, 243, plane.data(), nullptr, OXMLIB_HLSTYPE_FIELD1_TO_FIELD2);
        benchmark::DoNotOptimize(plane.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, plane.size());
}

// Brings the processor to speed before the first measured benchmark.
void BM_WarmUp(benchmark::State& state) {
    // The plane is blended with itself, with weights 128 and 127; nothing here is compared or
    // kept.
    Plane a = randomPlane(kLineBytes * kBlendLines, 9);
    Plane d = outputPlane(a.size());
    for (auto _ : state) {
        for (int j = 0; j < kBlendLines; ++j)
            oxm::brennik::blendLine(&a[j * kLineBytes], 128, &a[j * kLineBytes], 127, &d[j * kLineBytes], kWidth);
        benchmark::DoNotOptimize(d.data());
    }
}

// Registered first, with at least half a second of work, so it runs before the measured benchmarks
// in registration order.
BENCHMARK(BM_WarmUp)->MinTime(0.5);
BENCHMARK(BM_Blend_Oxm);
// Each argument is cast to oxm::cpu::Level; a level this processor lacks is skipped.
BENCHMARK(BM_Blend_OxmRow)->Arg(0)->Arg(1)->Arg(3)->Arg(4);
BENCHMARK(BM_Blend_LibyuvInterpolatePlane);
BENCHMARK(BM_Blend_Memcpy);
BENCHMARK(BM_Bgrx_Oxm)->Arg(486)->Arg(576);
BENCHMARK(BM_Bgrx_OxmRow)->Args({486, 0})->Args({486, 1})->Args({486, 3});
BENCHMARK(BM_Bgrx_LibyuvARGBToUYVY)->Arg(486)->Arg(576);
BENCHMARK(BM_Copy243To240_Oxm);
BENCHMARK(BM_Copy243To240_Memcpy);
BENCHMARK(BM_Squeeze243To240_Oxm);
BENCHMARK(BM_Squeeze243To240_LibyuvScalePlane);
BENCHMARK(BM_Field1ToField2_Oxm);
BENCHMARK(BM_Field1ToField2_LibyuvInterpolatePlane);
BENCHMARK(BM_Field1ToField2_OursAgainstLibyuv);
BENCHMARK(BM_Width720To640_Oxm);
BENCHMARK(BM_Width720To640_SwscalePoint);
BENCHMARK(BM_HalfLineShift_Oxm);

// Records each benchmark's time per iteration (the median when repetitions
// are asked for) while printing as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // Converts each run's per-iteration real time to nanoseconds; a run reported in microseconds
    // gets a scale of 1e3, so 250 us becomes 250,000 ns, and nanoseconds keep a scale of 1.0.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const double scale = r.time_unit == benchmark::kMicrosecond   ? 1e3
                                 : r.time_unit == benchmark::kMillisecond ? 1e6
                                 : r.time_unit == benchmark::kSecond      ? 1e9
                                                                          : 1.0;
            const double t = r.GetAdjustedRealTime() * scale;
            // A run that timed ours and the peer in turns reports both as
            // counters (microseconds); they go under "<name>/ours", "<name>/peer".
            std::vector<std::pair<std::string, double>> times = {{r.run_name.str(), t}};
            for (const char* side : {"ours", "peer"}) {
                // The counters are in microseconds, so ×1e3 brings them to nanoseconds like the
                // run's own time.
                auto c = r.counters.find(std::string(side) + "_us");
                if (c != r.counters.end()) times.emplace_back(r.run_name.str() + "/" + side, c->second.value * 1e3);
            }
            for (const auto& [name, ns] : times) {
                // A median aggregate exists only when repetitions are asked for; plain iteration
                // runs accumulate a sum and a count, so repetitions of 100, 110 and 120 ns give a
                // mean of 110 unless a median was recorded.
                if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                    median[name] = ns;
                } else if (r.run_type == Run::RT_Iteration) {
                    auto& m = mean[name];
                    m.first += ns;
                    m.second += 1;
                }
            }
        }
        // Recording comes first; the console output is unchanged.
        ConsoleReporter::ReportRuns(runs);
    }
    // Prefers the median over the mean; returns false when the name never ran, for example because
    // it was filtered out or failed.
    bool find(const std::string& name, double* ns) const {
        auto m = median.find(name);
        if (m != median.end()) return *ns = m->second, true;
        auto a = mean.find(name);
        if (a != mean.end()) return *ns = a->second.first / a->second.second, true;
        return false;
    }
    std::map<std::string, double> median;
    std::map<std::string, std::pair<double, int>> mean;
};

// ours / peer time, and the largest ratio the target allows.
struct Comparison {
    // Label printed in the table.
    const char* what;
    // Run name, including any "/argument" suffix, as used by the reporter.
    const char* ours;
    const char* peer;
    // A value of 0 means no target: the row is printed for information only.
    double maxRatio;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Any flag Google Benchmark did not take ends the program with status 1 before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Names must match run names exactly, for example "BM_Bgrx_Oxm/486" for the 486-line argument.
    const Comparison comparisons[] = {
        {"line blend 1440x243 vs libyuv InterpolatePlane", "BM_Blend_Oxm", "BM_Blend_LibyuvInterpolatePlane", 1.0},
        {"line blend 1440x243 vs memcpy", "BM_Blend_Oxm", "BM_Blend_Memcpy", 0.0},
        {"BGRX to UYVY 720x486 vs libyuv ARGBToUYVY", "BM_Bgrx_Oxm/486", "BM_Bgrx_LibyuvARGBToUYVY/486", 1.0},
        {"BGRX to UYVY 720x576 vs libyuv ARGBToUYVY", "BM_Bgrx_Oxm/576", "BM_Bgrx_LibyuvARGBToUYVY/576", 1.0},
        {"243 field 2 to 240 field 2 (copy) vs memcpy", "BM_Copy243To240_Oxm", "BM_Copy243To240_Memcpy", 1.2},
        {"243 to 240 interpolated vs libyuv ScalePlane bilinear", "BM_Squeeze243To240_Oxm",
         "BM_Squeeze243To240_LibyuvScalePlane", 1.0},
        {"240 field 1 to field 2 interpolated vs libyuv InterpolatePlane", "BM_Field1ToField2_Oxm",
         "BM_Field1ToField2_LibyuvInterpolatePlane", 1.0},
        {"  the same, timed in turns", "BM_Field1ToField2_OursAgainstLibyuv/ours",
         "BM_Field1ToField2_OursAgainstLibyuv/peer", 1.0},
        {"720 to 640 width vs libswscale point", "BM_Width720To640_Oxm", "BM_Width720To640_SwscalePoint", 0.2},
    };
    // Times are stored in nanoseconds and printed in microseconds.
    std::printf("\n%-64s %12s %12s %8s  %s\n", "comparison (time ratio ours / peer)", "ours us", "peer us", "ratio",
                "target");
    for (const auto& c : comparisons) {
        double ours = 0, peer = 0;
        // Both sides must be found; otherwise the row is left out of the table.
        if (!reporter.find(c.ours, &ours) || !reporter.find(c.peer, &peer)) continue;  // filtered out
        // Below 1 means ours is faster: ours 80 us against peer 100 us gives 0.800, which meets a
        // target of 1.0.
        const double ratio = ours / peer;
        // The default text stays when there is no target; snprintf is bounded by the buffer's 48
        // bytes.
        char target[48] = "(none, for information)";
        if (c.maxRatio > 0)
            std::snprintf(target, sizeof target, "<= %.2f %s", c.maxRatio, ratio <= c.maxRatio ? "met" : "MISSED");
        std::printf("%-64s %12.1f %12.1f %8.3f  %s\n", c.what, ours / 1e3, peer / 1e3, ratio, target);
    }
    benchmark::Shutdown();
    return 0;
}
