// oxm: describe a clip, or build, fill, read back and check a demo clip.
//   oxm info FILE
//   oxm demo [DIR]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "OxmFile.h"

namespace {

constexpr int kUsage = 2;
constexpr int kFailure = 1;
constexpr uint32_t kDemoSeconds = 3;
constexpr uint32_t kDemoFramesPerSecond = 30;  // 525-line records come at 30000/1001 a second
constexpr uint32_t kToneHz = 1000;
constexpr uint32_t kSampleRate = 48000;
constexpr uint32_t kAudioHeaderBytes = 16;
constexpr uint32_t kLineBytes = 1440;
constexpr double kPi = 3.14159265358979323846;

void usage() {
    std::fprintf(stderr,
                 "usage: oxm info FILE     describe a clip file\n"
                 "       oxm demo [DIR]    write a 525-line demo clip with colour bars and a 1 kHz tone into DIR,\n"
                 "                         read it back and check it\n");
}

// Prints what the library reports of an open clip.
void describe(OxmFile& clip, const char* name) {
    uint32_t width = 0, lines = 0;
    clip.GetRAWVideoDataResolution(width, lines);
    std::printf("clip           %s\n", name);
    std::printf("streams        video %s, key %s, audio %s\n", clip.HasVideoChannel() ? "yes" : "no",
                clip.HasAlphaChannel() ? "yes" : "no", clip.HasAudioChannel() ? "yes" : "no");
    std::printf("field          %u x %u\n", width, lines);
    std::printf("rate           %.6f fields per second\n", clip.GetFramesPerSecond());
    std::printf("frames         %llu\n", static_cast<unsigned long long>(clip.GetNoFrames()));
    if (clip.HasAudioChannel()) {
        uint32_t chunk = 0;
        clip.GetRAWMaxAudioSampleSize(chunk);
        std::printf("audio chunk    %u bytes\n", chunk);
        std::printf("cadence        %u %u %u %u %u samples\n", clip.GetNoSamples(0u), clip.GetNoSamples(1u),
                    clip.GetNoSamples(2u), clip.GetNoSamples(3u), clip.GetNoSamples(4u));
        std::printf("samples        %llu\n", static_cast<unsigned long long>(clip.GetNoSamples()));
    }
}

int info(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0) {
        std::fprintf(stderr, "oxm: %s: no such file\n", path);
        return kFailure;
    }
    if (IsOxm(path) != OXMLIB_TYPE_CLIP) {
        std::fprintf(stderr, "oxm: %s: not a clip file\n", path);
        return kFailure;
    }
    try {
        OxmFile clip(path);
        describe(clip, path);
    } catch (const char* message) {
        std::fprintf(stderr, "oxm: %s: %s\n", path, message);
        return kFailure;
    }
    return 0;
}

// 75% colour bars as Y, Cb, Cr, moving one bar-width step per frame, so that a
// frame read back in the wrong place shows.
void paintBars(unsigned char* field, uint32_t lines, uint32_t frame, uint32_t fieldIndex) {
    static const unsigned char kBars[8][3] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                                              {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
    for (uint32_t y = 0; y < lines; ++y) {
        unsigned char* line = field + static_cast<size_t>(y) * kLineBytes;
        for (uint32_t pair = 0; pair < kLineBytes / 4; ++pair) {
            const unsigned char* bar = kBars[(pair * 2 / 90 + frame + fieldIndex) % 8];
            line[4 * pair] = bar[1];
            line[4 * pair + 1] = bar[0];
            line[4 * pair + 2] = bar[2];
            line[4 * pair + 3] = bar[0];
        }
    }
}

int32_t toneSample(uint64_t n) {
    const double phase = 2.0 * kPi * static_cast<double>(kToneHz) * static_cast<double>(n % kSampleRate) / kSampleRate;
    return static_cast<int32_t>(std::lround(std::sin(phase) * 0.5 * 2147483647.0));
}

// One audio chunk: its header, then `samples` stereo samples of the tone.
void writeTone(unsigned char* chunk, uint32_t chunkBytes, uint32_t samples, uint64_t firstSample) {
    std::memset(chunk, 0, chunkBytes);
    std::memcpy(chunk, "AS48", 4);
    const uint32_t byteCount = samples * 8;
    for (int i = 0; i < 4; ++i) chunk[4 + i] = static_cast<unsigned char>(byteCount >> (8 * i));
    for (uint32_t s = 0; s < samples; ++s) {
        const uint32_t v = static_cast<uint32_t>(toneSample(firstSample + s));
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < 4; ++i) chunk[kAudioHeaderBytes + 8 * s + 4 * c + i] = static_cast<unsigned char>(v >> (8 * i));
        }
    }
}

// One demo frame: both fields of bars and the audio chunk of its samples.
// Returns the number of samples in the frame.
uint32_t composeFrame(OxmFile& clip, unsigned char* frame, uint32_t lines, uint32_t fieldChunk, uint32_t audioBytes,
                      uint32_t f, uint64_t firstSample) {
    std::memset(frame, 0, 2 * fieldChunk);
    paintBars(frame, lines, f, 0);
    paintBars(frame + fieldChunk, lines, f, 1);
    const uint32_t samples = clip.GetNoSamples(f);
    writeTone(frame + 2 * fieldChunk, audioBytes, samples, firstSample);
    return samples;
}

// A buffer of the library's pool, handed back when it goes.
struct PoolBuffer {
    explicit PoolBuffer(uint32_t bytes) : data(static_cast<unsigned char*>(OxmLib_Malloc(bytes))) {}
    ~PoolBuffer() { OxmLib_Free(data); }
    PoolBuffer(const PoolBuffer&) = delete;
    PoolBuffer& operator=(const PoolBuffer&) = delete;
    unsigned char* data;
};

int demo(const std::string& dir) {
    const std::string path = dir + "/oxm-demo.oxm";
    if (!BuildOxmFile(path.c_str(), 720, 480, true, false, true)) {
        std::fprintf(stderr, "oxm: cannot create %s\n", path.c_str());
        return kFailure;
    }
    try {
        OxmFile clip(path.c_str());
        uint32_t width = 0, lines = 0, audioBytes = 0;
        clip.GetRAWVideoDataResolution(width, lines);
        clip.GetRAWMaxAudioSampleSize(audioBytes);
        const uint32_t fieldBytes = lines * kLineBytes;
        const uint32_t fieldChunk = (fieldBytes + 511u) & ~511u;
        // Page-aligned buffers from the library's pool: unbuffered transfers need them.
        PoolBuffer outBuffer(2 * fieldChunk + audioBytes);
        PoolBuffer inBuffer(2 * fieldChunk + audioBytes);
        unsigned char* out = outBuffer.data;
        unsigned char* in = inBuffer.data;
        if (out == nullptr || in == nullptr) {
            std::fprintf(stderr, "oxm: out of memory\n");
            return kFailure;
        }
        const uint32_t frames = kDemoSeconds * kDemoFramesPerSecond;
        uint64_t sample = 0;
        for (uint32_t f = 0; f < frames; ++f) {
            sample += composeFrame(clip, out, lines, fieldChunk, audioBytes, f, sample);
            bool v1 = false, v2 = false, au = false;
            clip.WriteData(f, out, &v1, out + fieldChunk, &v2, nullptr, nullptr, nullptr, nullptr,
                           out + 2 * fieldChunk, &au);
            if (!(v1 && v2 && au)) {
                std::fprintf(stderr, "oxm: writing frame %u failed\n", f);
                return kFailure;
            }
        }
        OxmFile check(path.c_str());
        sample = 0;
        for (uint32_t f = 0; f < frames; ++f) {
            bool v1 = false, v2 = false, au = false;
            check.ReadData(f, in, &v1, in + fieldChunk, &v2, nullptr, nullptr, nullptr, nullptr, in + 2 * fieldChunk,
                           &au);
            const uint32_t samples = composeFrame(check, out, lines, fieldChunk, audioBytes, f, sample);
            sample += samples;
            if (!(v1 && v2 && au) || std::memcmp(in, out, fieldBytes) != 0 ||
                std::memcmp(in + fieldChunk, out + fieldChunk, fieldBytes) != 0 ||
                std::memcmp(in + 2 * fieldChunk, out + 2 * fieldChunk, kAudioHeaderBytes + samples * 8) != 0) {
                std::fprintf(stderr, "oxm: frame %u did not read back as written\n", f);
                return kFailure;
            }
        }
        describe(check, path.c_str());
        std::printf("check          %u frames and %llu samples read back as written\n", frames,
                    static_cast<unsigned long long>(sample));
    } catch (const char* message) {
        std::fprintf(stderr, "oxm: %s: %s\n", path.c_str(), message);
        return kFailure;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "info") == 0 && argc == 3) return info(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "demo") == 0 && argc <= 3) return demo(argc == 3 ? argv[2] : ".");
    usage();
    return kUsage;
}
