// Whole-frame transfers through the clip object against a plain loop of
// positioned unbuffered reads and writes of the same chunks into the same
// aligned buffers, on a clip of more than 1 GiB on a disk file system.
//
// Each repetition moves every frame of the clip both ways, in alternating
// blocks; compare the medians of the repetitions. The "Staged" runs give the
// library buffers one byte off alignment (as from new or a vector), so every
// chunk goes through the clip's staging buffer: their lib/raw is the cost of
// the staging copy against the same raw loop on aligned buffers. Usage: oxm_bench_frames [--benchmark_...] (the clip is
// made in the working folder, which must be on a disk file system).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "OxmFile.h"

namespace {

constexpr uint64_t kMinClipBytes = 1ull << 30;

struct Standard {
    int32_t lines;          // frame lines as the builder takes them
    uint32_t fieldChunk;
    uint32_t audioChunk;
};
constexpr Standard k525{480, 345600, 13312};
constexpr Standard k625{576, 414720, 15872};

struct Clip {
    std::string path;
    uint32_t frames;
    uint32_t recordBytes;
};

// Builds the clip once per standard and fills it with whole records.
const Clip& clipFor(const Standard& s) {
    static Clip clips[2];
    Clip& c = clips[s.lines == 576];
    if (!c.path.empty()) return c;
    c.path = std::string("oxm-bench-frames-") + std::to_string(s.lines) + ".oxm";
    c.recordBytes = 2 * s.fieldChunk + s.audioChunk;
    c.frames = static_cast<uint32_t>(kMinClipBytes / c.recordBytes + 1);
    if (!BuildOxmFile(c.path.c_str(), 720, s.lines, true, false, true)) std::abort();
    OxmFile clip(c.path.c_str());
    auto* buf = static_cast<unsigned char*>(OxmLib_Malloc(c.recordBytes));
    std::memset(buf, 0x80, c.recordBytes);
    // A sound chunk header of zeros: sound not laid yet, which every frame takes.
    std::memset(buf + 2 * s.fieldChunk, 0, 16);
    for (uint32_t f = 0; f < c.frames; ++f) {
        bool ok[3];
        clip.WriteData(f, buf, &ok[0], buf + s.fieldChunk, &ok[1], nullptr, nullptr, nullptr, nullptr,
                       buf + 2 * s.fieldChunk, &ok[2]);
        if (!(ok[0] && ok[1] && ok[2])) std::abort();
    }
    OxmLib_Free(buf);
    return c;
}

using Clock = std::chrono::steady_clock;

template <bool kWrite, bool kStaged = false>
void framesPass(benchmark::State& state, const Standard& s) {
    const Clip& c = clipFor(s);
    OxmFile clip(c.path.c_str());
    const int fd = ::open(c.path.c_str(), O_RDWR | O_DIRECT);
    if (fd < 0) {
        state.SkipWithError("this file system refuses unbuffered transfers");
        return;
    }
    auto* buf = static_cast<unsigned char*>(OxmLib_Malloc(c.recordBytes));
    std::memset(buf, 0x10, c.recordBytes);
    unsigned char* v1 = buf;
    unsigned char* v2 = buf + s.fieldChunk;
    unsigned char* au = buf + 2 * s.fieldChunk;
    // The library's own buffers: the same, or one byte past a plain allocation.
    auto* plain = static_cast<unsigned char*>(std::malloc(c.recordBytes + 64));
    std::memset(plain, 0x10, c.recordBytes + 64);
    unsigned char* lv1 = kStaged ? plain + 1 : v1;
    unsigned char* lv2 = kStaged ? plain + 1 + s.fieldChunk : v2;
    unsigned char* lau = kStaged ? plain + 1 + 2 * s.fieldChunk : au;
    std::memset(au, 0, 16);  // sound chunk headers of zeros, as the clip was laid
    std::memset(lau, 0, 16);
    const uint64_t dataStart = 512;
    // The two run over the same blocks of frames, taking turns at going first,
    // so neither gains from the other warming a cache below the file system,
    // and both see the same drift in the disk's speed.
    constexpr uint32_t kBlockFrames = 32;
    double libSeconds = 0, rawSeconds = 0;
    auto libBlock = [&](uint32_t first, uint32_t end) {
        for (uint32_t f = first; f < end; ++f) {
            bool ok[3];
            if (kWrite) {
                clip.WriteData(f, lv1, &ok[0], lv2, &ok[1], nullptr, nullptr, nullptr, nullptr, lau, &ok[2]);
            } else {
                clip.ReadData(f, lv1, &ok[0], lv2, &ok[1], nullptr, nullptr, nullptr, nullptr, lau, &ok[2]);
            }
            if (!(ok[0] && ok[1] && ok[2])) state.SkipWithError("library transfer failed");
        }
    };
    auto rawBlock = [&](uint32_t first, uint32_t end) {
        for (uint32_t f = first; f < end; ++f) {
            const uint64_t at = dataStart + uint64_t{f} * c.recordBytes;
            const struct {
                unsigned char* buffer;
                uint32_t bytes;
                uint64_t offset;
            } chunks[] = {{v1, s.fieldChunk, at}, {v2, s.fieldChunk, at + s.fieldChunk},
                          {au, s.audioChunk, at + 2ull * s.fieldChunk}};
            for (const auto& ch : chunks) {
                const ssize_t n = kWrite ? ::pwrite(fd, ch.buffer, ch.bytes, static_cast<off_t>(ch.offset))
                                         : ::pread(fd, ch.buffer, ch.bytes, static_cast<off_t>(ch.offset));
                if (n != static_cast<ssize_t>(ch.bytes)) state.SkipWithError("raw transfer failed");
            }
        }
    };
    for (auto _ : state) {
        double lib = 0, raw = 0;
        for (uint32_t first = 0, block = 0; first < c.frames; first += kBlockFrames, ++block) {
            const uint32_t end = first + kBlockFrames < c.frames ? first + kBlockFrames : c.frames;
            for (int turn = 0; turn < 2; ++turn) {
                const bool libTurn = (turn == 0) == (block % 2 == 0);
                const auto t0 = Clock::now();
                if (libTurn) {
                    libBlock(first, end);
                } else {
                    rawBlock(first, end);
                }
                const double took = std::chrono::duration<double>(Clock::now() - t0).count();
                (libTurn ? lib : raw) += took;
            }
        }
        libSeconds += lib;
        rawSeconds += raw;
        state.SetIterationTime(lib);
    }
    const double frames = static_cast<double>(c.frames) * static_cast<double>(state.iterations());
    state.counters["lib_fps"] = frames / libSeconds;
    state.counters["raw_fps"] = frames / rawSeconds;
    state.counters["lib/raw"] = rawSeconds / libSeconds;
    state.counters["MiB/s_lib"] = frames * c.recordBytes / libSeconds / (1 << 20);
    ::close(fd);
    OxmLib_Free(buf);
    std::free(plain);
}

void BM_ReadFrames525(benchmark::State& s) { framesPass<false>(s, k525); }
void BM_WriteFrames525(benchmark::State& s) { framesPass<true>(s, k525); }
void BM_ReadFrames625(benchmark::State& s) { framesPass<false>(s, k625); }
void BM_WriteFrames625(benchmark::State& s) { framesPass<true>(s, k625); }
void BM_ReadFramesStaged625(benchmark::State& s) { framesPass<false, true>(s, k625); }
void BM_WriteFramesStaged625(benchmark::State& s) { framesPass<true, true>(s, k625); }

#define OXM_FRAME_BENCH(fn) \
    BENCHMARK(fn)->Iterations(1)->Repetitions(7)->UseManualTime()->Unit(benchmark::kMillisecond)->ReportAggregatesOnly(true)
OXM_FRAME_BENCH(BM_ReadFrames525);
OXM_FRAME_BENCH(BM_WriteFrames525);
OXM_FRAME_BENCH(BM_ReadFrames625);
OXM_FRAME_BENCH(BM_WriteFrames625);
OXM_FRAME_BENCH(BM_ReadFramesStaged625);
OXM_FRAME_BENCH(BM_WriteFramesStaged625);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove("oxm-bench-frames-480.oxm");
    std::remove("oxm-bench-frames-576.oxm");
    return 0;
}
