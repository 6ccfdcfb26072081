// oxm demo [DIR]: writes a 525-line clip with colour bars and a 1 kHz tone,
// reads it back, checks it and describes it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "OxmFile.h"
#include "clip_formats.h"
#include "clip_source.h"
#include "command_line.h"
#include "commands.h"
#include "output_file.h"
#include "tool_error.h"
#include "tool_system.h"
#include "record_layout.h"

namespace oxmtool {

namespace {

constexpr uint32_t kDemoSeconds = 3;
constexpr uint32_t kDemoLines = 480;
constexpr uint32_t kToneHz = 1000;
constexpr double kPi = 3.14159265358979323846;

// What the demo writes, from what the library says of its clip.
struct DemoShape {
    uint32_t width = 0;        // pixels of a line
    uint32_t fieldLines = 0;
    uint32_t fieldChunk = 0;   // bytes a video field's transfer moves
    uint32_t frames = 0;       // whole frames that cover kDemoSeconds at the clip's rate
    ClipSound sound;
    uint32_t lineBytes() const { return width * 2; }
};

// False when `clip` is no clip of the demo's kind (video and sound, 480 lines).
bool demoShapeOf(OxmFile& clip, DemoShape* shape) {
    OxmClipFormat format{};
    format.size = sizeof format;
    StreamChunks chunks;
    if (!OxmFile_GetFormat(clip, &format) || !streamChunksOf(clip, &chunks)) return false;
    if (format.frameLines != kDemoLines || format.rateNum == 0 || format.audioChannels == 0 ||
        !chunks.role[kVideo1].present || !chunks.role[kVideo2].present) {
        return false;
    }
    shape->width = format.width;
    shape->fieldLines = format.frameLines / 2;
    shape->fieldChunk = chunks.role[kVideo1].chunkSize;
    shape->frames = static_cast<uint32_t>((uint64_t{kDemoSeconds} * format.rateNum + format.rateDen - 1) /
                                          format.rateDen);
    shape->sound = soundOf(format);
    return true;
}

// 75% colour bars as Y, Cb, Cr, moving one bar-width step per frame, so that a
// frame read back in the wrong place shows.
void paintBars(const DemoShape& shape, uint8_t* field, uint32_t frame, uint32_t fieldIndex) {
    static const uint8_t kBars[8][3] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                                        {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
    const uint32_t lineBytes = shape.lineBytes();
    for (uint32_t y = 0; y < shape.fieldLines; ++y) {
        uint8_t* line = field + size_t{y} * lineBytes;
        for (uint32_t pair = 0; pair < lineBytes / 4; ++pair) {
            const uint8_t* bar = kBars[(pair * 2 / 90 + frame + fieldIndex) % 8];
            line[4 * pair] = bar[1];
            line[4 * pair + 1] = bar[0];
            line[4 * pair + 2] = bar[2];
            line[4 * pair + 3] = bar[0];
        }
    }
}

int32_t toneSample(uint64_t n, uint32_t sampleRate) {
    const double phase = 2.0 * kPi * kToneHz * static_cast<double>(n % sampleRate) / sampleRate;
    return static_cast<int32_t>(std::lround(std::sin(phase) * 0.5 * 2147483647.0));
}

// `samples` samples of the tone from sample `first`, the same in every channel.
void tone(const ClipSound& sound, std::vector<int32_t>& values, uint32_t samples, uint64_t first) {
    values.resize(size_t{samples} * sound.channels);
    for (uint32_t s = 0; s < samples; ++s) {
        const int32_t v = toneSample(first + s, sound.sampleRate);
        for (uint32_t c = 0; c < sound.channels; ++c) values[size_t{s} * sound.channels + c] = v;
    }
}

unsigned char* bytesOf(std::vector<int32_t>& values) { return reinterpret_cast<unsigned char*>(values.data()); }

void writeAndCheck(const std::string& path, const std::string& shown) {
    if (!BuildOxmClip(path.c_str(), kDemoLines, OXMLIB_STREAMS_VIDEO | OXMLIB_STREAMS_AUDIO)) {
        throw ToolError(shown + ": " + libraryReason("cannot create the clip"));
    }
    OxmFile clip(path.c_str());
    DemoShape shape;
    if (!demoShapeOf(clip, &shape)) throw ToolError(shown + ": " + libraryReason("the new clip is not as built"));
    const uint32_t fieldBytes = shape.fieldLines * shape.lineBytes();
    const uint32_t fieldChunk = shape.fieldChunk;
    // Pool buffers: page-aligned, so frames move without a copy.
    PoolBuffer out(2 * uint64_t{fieldChunk});
    PoolBuffer in(2 * uint64_t{fieldChunk});
    std::vector<int32_t> sound, heard;
    uint64_t sample = 0;
    for (uint32_t f = 0; f < shape.frames; ++f) {
        paintBars(shape, out.data(), f, 0);
        paintBars(shape, out.data() + fieldChunk, f, 1);
        bool v1 = false, v2 = false;
        clip.WriteData(f, out.data(), &v1, out.data() + fieldChunk, &v2, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
        // The library lays the audio chunk of the frame, header and all.
        const uint32_t samples = clip.GetNoSamples(f);
        tone(shape.sound, sound, samples, sample);
        const bool au = clip.WriteAudioSamples_32(static_cast<int64_t>(sample), samples, bytesOf(sound));
        sample += samples;
        if (!(v1 && v2 && au)) {
            throw ToolError(shown + ": " + libraryReason("writing frame " + std::to_string(f) + " failed"));
        }
    }
    OxmFile check(path.c_str(), OXMLIB_OPEN_READ);
    sample = 0;
    for (uint32_t f = 0; f < shape.frames; ++f) {
        bool v1 = false, v2 = false;
        check.ReadData(f, in.data(), &v1, in.data() + fieldChunk, &v2, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
        paintBars(shape, out.data(), f, 0);
        paintBars(shape, out.data() + fieldChunk, f, 1);
        const uint32_t samples = check.GetNoSamples(f);
        tone(shape.sound, sound, samples, sample);
        heard.assign(sound.size(), 0);
        const bool au = check.ReadAudioSamples_32(static_cast<int64_t>(sample), samples, bytesOf(heard));
        sample += samples;
        if (!(v1 && v2 && au) || std::memcmp(in.data(), out.data(), fieldBytes) != 0 ||
            std::memcmp(in.data() + fieldChunk, out.data() + fieldChunk, fieldBytes) != 0 || heard != sound) {
            throw ToolError(shown + ": frame " + std::to_string(f) + " did not read back as written");
        }
    }
    std::printf("check            %u frames and %llu samples read back as written\n\n", shape.frames,
                static_cast<unsigned long long>(sample));
}

// Whether `path` is a demo clip this command wrote before: a clip of the
// demo's geometry whose first field is the demo's. Such a clip may be
// replaced without -y, so that scripts/demo.sh works every time it is run.
bool isDemoClip(const std::string& path) {
    if (pathKind(path) != PathKind::Regular || IsOxm(path.c_str()) != OXMLIB_TYPE_CLIP) return false;
    try {
        OxmFile clip(path.c_str(), OXMLIB_OPEN_READ);
        DemoShape shape;
        if (!demoShapeOf(clip, &shape) || clip.GetNoFrames() != shape.frames) return false;
        PoolBuffer read(shape.fieldChunk), painted(shape.fieldChunk);
        bool done = false;
        clip.ReadData(0, read.data(), &done, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        paintBars(shape, painted.data(), 0, 0);
        return done && std::memcmp(read.data(), painted.data(), size_t{shape.fieldLines} * shape.lineBytes()) == 0;
    } catch (const char*) {
        return false;
    }
}

}  // namespace

const std::vector<OptionDef>& demoOptions() {
    static const std::vector<OptionDef> kOptions = {overwriteOption(), noOverwriteOption(), quietOption()};
    return kOptions;
}

int runDemo(const Arguments& args) {
    const CommandLine line = parseCommandLine(args, demoOptions());
    if (line.positional.size() > 1) throw UsageError("demo takes at most one DIR");
    const std::string path = (line.positional.empty() ? std::string(".") : line.positional[0]) + "/oxm-demo.oxm";
    Overwrite overwrite = overwriteFrom(line.has("overwrite"), line.has("no-overwrite"));
    if (!line.has("no-overwrite") && isDemoClip(path)) overwrite = Overwrite::Replace;
    OutputFile output(path, overwrite);
    try {
        writeAndCheck(output.writePath(), path);
    } catch (const char* message) {
        throw ToolError(path + ": " + message);
    }
    output.commit();
    return runInfo({path});
}

}  // namespace oxmtool
