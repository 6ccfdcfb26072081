// The flat interface's own cost: a call on a clip already in the cache, a
// frame read through the cache against the same read on a clip object, and
// frame reads of different files from 1 to 8 threads.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

constexpr int kFiles = 8;
constexpr uint32_t kFrames = 16;

struct Clips {
    oxmtest::TempDir dir;  // under the working folder, a disk
    oxmtest::ClipLayout layout;
    std::vector<std::string> paths;
    Clips() {
        layout.descriptors = {oxmtest::videoField(243), oxmtest::videoField(243), oxmtest::keyField(243),
                              oxmtest::keyField(243), oxmtest::audioStream()};
        for (int i = 0; i < kFiles; ++i) {
            paths.push_back(dir.file("bench" + std::to_string(i) + ".oxm"));
            oxmtest::writeClip(paths.back(), layout, kFrames);
        }
    }
};

Clips& clips() {
    static Clips instance;
    return instance;
}

// One whole frame's buffers from the library's pool.
struct FrameBuffers {
    void* part[5];
    explicit FrameBuffers(const oxmtest::ClipLayout& layout) {
        for (int i = 0; i < 5; ++i) part[i] = OxmLib_Malloc(layout.descriptors[i].chunkSize);
    }
    ~FrameBuffers() {
        for (void* p : part) OxmLib_Free(p);
    }
};

void setFrameBytes(benchmark::State& state, const oxmtest::ClipLayout& layout) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * layout.recordSize());
}

void BM_CachedResolution(benchmark::State& state) {
    const char* name = clips().paths[0].c_str();
    int32_t width = 0, height = 0;
    GetOxmResolution(name, &width, &height);
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetOxmResolution(name, &width, &height));
    }
}
BENCHMARK(BM_CachedResolution);

// The same with every file of the bench in the cache (names that share a long
// folder prefix), as an application that keeps several clips open sees it.
void BM_CachedResolutionBusyCache(benchmark::State& state) {
    Clips& c = clips();
    int32_t width = 0, height = 0;
    for (int round = 0; round < 64; ++round) {
        for (const std::string& path : c.paths) GetOxmResolution(path.c_str(), &width, &height);
    }
    const char* name = c.paths.back().c_str();
    GetOxmResolution(name, &width, &height);
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetOxmResolution(name, &width, &height));
    }
}
BENCHMARK(BM_CachedResolutionBusyCache);

// Frames of one file through the cache, round and round.
void readFramesFlat(benchmark::State& state, const char* name) {
    Clips& c = clips();
    FrameBuffers b(c.layout);
    uint32_t frame = 0;
    for (auto _ : state) {
        if (!ReadOxmFile(name, frame, b.part[0], b.part[1], b.part[2], b.part[3], b.part[4], false))
            state.SkipWithError("flat read failed");
        frame = (frame + 1) % kFrames;
    }
    setFrameBytes(state, c.layout);
}

void BM_FrameReadFlat(benchmark::State& state) { readFramesFlat(state, clips().paths[0].c_str()); }
BENCHMARK(BM_FrameReadFlat)->UseRealTime();

void BM_FrameReadClipObject(benchmark::State& state) {
    Clips& c = clips();
    OxmFile clip(c.paths[0].c_str());
    FrameBuffers b(c.layout);
    bool done[5];
    uint32_t frame = 0;
    for (auto _ : state) {
        clip.ReadData(frame, b.part[0], &done[0], b.part[1], &done[1], b.part[2], &done[2], b.part[3], &done[3],
                      b.part[4], &done[4]);
        if (!(done[0] && done[1] && done[2] && done[3] && done[4])) state.SkipWithError("object read failed");
        frame = (frame + 1) % kFrames;
    }
    setFrameBytes(state, c.layout);
}
BENCHMARK(BM_FrameReadClipObject)->UseRealTime();

// Each thread reads the frames of a file of its own.
void BM_FrameReadFlatThreads(benchmark::State& state) {
    readFramesFlat(state, clips().paths[static_cast<size_t>(state.thread_index()) % kFiles].c_str());
}
BENCHMARK(BM_FrameReadFlatThreads)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
