// oxm demo [DIR]: writes a 525-line clip with colour bars and a 1 kHz tone,
// reads it back, checks it and describes it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "OxmFile.h"
#include "base/byte_order.h"
#include "clip_source.h"
#include "command_line.h"
#include "commands.h"
#include "tool_error.h"
#include "video_standard.h"

namespace oxmtool {

namespace {

constexpr uint32_t kDemoSeconds = 3;
constexpr uint32_t kDemoFramesPerSecond = 30;  // 525-line records come at 30000/1001 a second
constexpr uint32_t kToneHz = 1000;
constexpr uint32_t kLineBytes = kClipWidth * 2;
constexpr double kPi = 3.14159265358979323846;

// 75% colour bars as Y, Cb, Cr, moving one bar-width step per frame, so that a
// frame read back in the wrong place shows.
void paintBars(uint8_t* field, uint32_t lines, uint32_t frame, uint32_t fieldIndex) {
    static const uint8_t kBars[8][3] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                                        {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
    for (uint32_t y = 0; y < lines; ++y) {
        uint8_t* line = field + size_t{y} * kLineBytes;
        for (uint32_t pair = 0; pair < kLineBytes / 4; ++pair) {
            const uint8_t* bar = kBars[(pair * 2 / 90 + frame + fieldIndex) % 8];
            line[4 * pair] = bar[1];
            line[4 * pair + 1] = bar[0];
            line[4 * pair + 2] = bar[2];
            line[4 * pair + 3] = bar[0];
        }
    }
}

int32_t toneSample(uint64_t n) {
    const double phase = 2.0 * kPi * kToneHz * static_cast<double>(n % kSampleRate) / kSampleRate;
    return static_cast<int32_t>(std::lround(std::sin(phase) * 0.5 * 2147483647.0));
}

// One audio chunk: its header, then `samples` stereo samples of the tone.
void writeTone(uint8_t* chunk, uint32_t chunkBytes, uint32_t samples, uint64_t firstSample) {
    std::memset(chunk, 0, chunkBytes);
    std::memcpy(chunk, "AS48", 4);
    oxm::storeLe32(chunk + 4, samples * kSampleBytes);
    for (uint32_t s = 0; s < samples; ++s) {
        const uint32_t v = static_cast<uint32_t>(toneSample(firstSample + s));
        oxm::storeLe32(chunk + kAudioHeaderBytes + kSampleBytes * s, v);
        oxm::storeLe32(chunk + kAudioHeaderBytes + kSampleBytes * s + 4, v);
    }
}

// One demo frame: both fields of bars and the audio chunk of its samples.
// Returns the number of samples in the frame.
uint32_t composeFrame(OxmFile& clip, uint8_t* frame, uint32_t lines, uint32_t fieldChunk, uint32_t audioBytes,
                      uint32_t f, uint64_t firstSample) {
    std::memset(frame, 0, 2 * size_t{fieldChunk});
    paintBars(frame, lines, f, 0);
    paintBars(frame + fieldChunk, lines, f, 1);
    const uint32_t samples = clip.GetNoSamples(f);
    writeTone(frame + 2 * size_t{fieldChunk}, audioBytes, samples, firstSample);
    return samples;
}

void writeAndCheck(const std::string& path) {
    const std::string before = lastLibraryText();
    if (!BuildOxmFile(path.c_str(), kClipWidth, 480, true, false, true)) {
        throw ToolError(path + ": " + libraryReason(before, "cannot create the clip"));
    }
    OxmFile clip(path.c_str());
    uint32_t width = 0, lines = 0, audioBytes = 0;
    clip.GetRAWVideoDataResolution(width, lines);
    clip.GetRAWMaxAudioSampleSize(audioBytes);
    const uint32_t fieldBytes = lines * kLineBytes;
    const uint32_t fieldChunk = pictureChunkBytes(lines, 2);
    // Pool buffers: page-aligned, so frames move without a copy.
    PoolBuffer out(2 * uint64_t{fieldChunk} + audioBytes);
    PoolBuffer in(2 * uint64_t{fieldChunk} + audioBytes);
    const uint32_t frames = kDemoSeconds * kDemoFramesPerSecond;
    uint64_t sample = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        sample += composeFrame(clip, out.data(), lines, fieldChunk, audioBytes, f, sample);
        bool v1 = false, v2 = false, au = false;
        clip.WriteData(f, out.data(), &v1, out.data() + fieldChunk, &v2, nullptr, nullptr, nullptr, nullptr,
                       out.data() + 2 * fieldChunk, &au);
        if (!(v1 && v2 && au)) {
            throw ToolError(path + ": " + libraryReason(before, "writing frame " + std::to_string(f) + " failed"));
        }
    }
    OxmFile check(path.c_str());
    sample = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        bool v1 = false, v2 = false, au = false;
        check.ReadData(f, in.data(), &v1, in.data() + fieldChunk, &v2, nullptr, nullptr, nullptr, nullptr,
                       in.data() + 2 * fieldChunk, &au);
        const uint32_t samples = composeFrame(check, out.data(), lines, fieldChunk, audioBytes, f, sample);
        sample += samples;
        if (!(v1 && v2 && au) || std::memcmp(in.data(), out.data(), fieldBytes) != 0 ||
            std::memcmp(in.data() + fieldChunk, out.data() + fieldChunk, fieldBytes) != 0 ||
            std::memcmp(in.data() + 2 * fieldChunk, out.data() + 2 * fieldChunk,
                        kAudioHeaderBytes + samples * kSampleBytes) != 0) {
            throw ToolError(path + ": frame " + std::to_string(f) + " did not read back as written");
        }
    }
    std::printf("check            %u frames and %llu samples read back as written\n\n", frames,
                static_cast<unsigned long long>(sample));
}

}  // namespace

int runDemo(const Arguments& args) {
    const CommandLine line = parseCommandLine(args, {{"quiet", 0, false}});
    if (line.positional.size() > 1) throw UsageError("demo takes at most one DIR");
    const std::string path = (line.positional.empty() ? std::string(".") : line.positional[0]) + "/oxm-demo.oxm";
    try {
        writeAndCheck(path);
    } catch (const char* message) {
        throw ToolError(path + ": " + message);
    }
    return runInfo({path});
}

}  // namespace oxmtool
