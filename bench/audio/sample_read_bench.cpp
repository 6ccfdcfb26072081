// Sample-accurate reads of ten minutes of 525-line audio, against a plain loop
// of positioned reads of the same byte ranges on the same buffered file.
//
// The clip is written into the working folder (run it from a disk folder, not
// tmpfs) and removed at the end. Reads walk the clip from start to end in
// spans of one frame (1601 samples, which mostly straddle two frame records)
// or of one second (48000 samples), wrapping around at the end.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "OxmFile.h"
#include "clip/clip_format.h"

namespace {

constexpr uint32_t kCadence[5] = {1601, 1601, 1602, 1602, 1602};
constexpr uint32_t kFrames = 17982;  // ten minutes at 30000/1001 frame records a second
constexpr uint32_t kRecord = oxm::kAudioChunk525;
constexpr uint32_t kDataStart = oxm::kHeaderBlockSize;
const char* const kClipName = "audio_bench_clip.oxm";

uint64_t gTotalSamples = 0;

void writeBenchClip(const char* path) {
    std::vector<unsigned char> out(kDataStart, 0);
    oxm::FileHeader header{oxm::kMagic, oxm::kVersion, kDataStart, 1, kRecord, 0};
    oxm::encodeFileHeader(header, out.data());
    oxm::StreamDescriptor audio{oxm::kKindAudio, oxm::kFormatAudio, kRecord, oxm::kAudioStreamParam, 0, 0, 0};
    oxm::encodeDescriptor(audio, out.data() + oxm::kFileHeaderSize);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    std::vector<unsigned char> record(kRecord);
    uint32_t value = 1;
    for (uint32_t f = 0; f < kFrames; ++f) {
        const uint32_t samples = kCadence[f % 5];
        oxm::AudioChunkHeader chunk{{'A', 'S', '4', '8'}, static_cast<int32_t>(samples * 8), 0, 0};
        oxm::encodeAudioHeader(chunk, record.data());
        for (uint32_t i = 0; i < 2 * samples; ++i, value = value * 1664525u + 1013904223u) {
            for (int b = 0; b < 4; ++b) record[16 + 4 * i + b] = static_cast<unsigned char>(value >> (8 * b));
        }
        file.write(reinterpret_cast<const char*>(record.data()), kRecord);
        gTotalSamples += samples;
    }
    if (!file) throw std::runtime_error("cannot write the bench clip");
}

// The byte ranges a span of samples occupies: one per frame record touched.
struct Range {
    uint64_t position;
    uint32_t bytes;
};

std::vector<Range> rangesOf(uint64_t first, uint32_t count) {
    std::vector<Range> out;
    uint64_t frameStart = 0;
    uint32_t f = 0;
    while (frameStart + kCadence[f % 5] <= first) frameStart += kCadence[f++ % 5];
    while (count > 0) {
        const uint32_t offset = static_cast<uint32_t>(first - frameStart);
        const uint32_t inRun = std::min(count, kCadence[f % 5] - offset);
        out.push_back({kDataStart + uint64_t{f} * kRecord + 16 + 8 * uint64_t{offset}, 8 * inRun});
        first += inRun;
        count -= inRun;
        frameStart += kCadence[f++ % 5];
    }
    return out;
}

// Spans from the start of the clip, wrapping before they would run off its end.
class SpanWalk {
public:
    explicit SpanWalk(uint32_t count) : count(count) {}
    uint64_t next() {
        if (at + count > gTotalSamples) at = 0;
        const uint64_t first = at;
        at += count;
        return first;
    }

private:
    uint32_t count;
    uint64_t at = 0;
};

void finish(benchmark::State& state, uint32_t count) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count * 8);
}

using SampleRead = bool (OxmFile::*)(int64_t, uint32_t, unsigned char*);

template <SampleRead read, uint32_t bufferSampleBytes>
void BM_ReadAudioSamples(benchmark::State& state) {
    const auto count = static_cast<uint32_t>(state.range(0));
    OxmFile clip(kClipName);
    std::vector<unsigned char> buffer(bufferSampleBytes * size_t{count});
    SpanWalk walk(count);
    for (auto _ : state) {
        if (!(clip.*read)(static_cast<int64_t>(walk.next()), count, buffer.data())) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    finish(state, count);
}

// The peer: the same byte ranges by pread on a buffered descriptor, with the
// ranges worked out outside the timed loop.
void BM_PositionedReads(benchmark::State& state) {
    const auto count = static_cast<uint32_t>(state.range(0));
    const int fd = ::open(kClipName, O_RDONLY | O_CLOEXEC);
    std::vector<unsigned char> buffer(8 * size_t{count});
    SpanWalk walk(count);
    std::vector<std::vector<Range>> plans;
    for (uint64_t first = walk.next(); first != 0 || plans.empty(); first = walk.next()) {
        plans.push_back(rangesOf(first, count));
    }
    size_t plan = 0;
    for (auto _ : state) {
        unsigned char* into = buffer.data();
        for (const Range& r : plans[plan]) {
            if (::pread(fd, into, r.bytes, static_cast<off_t>(r.position)) != static_cast<ssize_t>(r.bytes)) {
                state.SkipWithError("pread failed");
                break;
            }
            into += r.bytes;
        }
        benchmark::DoNotOptimize(buffer.data());
        plan = (plan + 1) % plans.size();
    }
    ::close(fd);
    finish(state, count);
}

constexpr int64_t kFrameRun = 1601;
constexpr int64_t kSecondRun = 48000;

BENCHMARK(BM_PositionedReads)->Arg(kFrameRun)->Arg(kSecondRun);
BENCHMARK_TEMPLATE2(BM_ReadAudioSamples, &OxmFile::ReadAudioSamples_32, 8)
    ->Name("BM_ReadAudioSamples_32")->Arg(kFrameRun)->Arg(kSecondRun);
BENCHMARK_TEMPLATE2(BM_ReadAudioSamples, &OxmFile::ReadAudioSamples_16, 4)
    ->Name("BM_ReadAudioSamples_16")->Arg(kFrameRun)->Arg(kSecondRun);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    writeBenchClip(kClipName);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(kClipName);
    return 0;
}
