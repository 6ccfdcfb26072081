// oxm import IN.y4m [--audio IN.wav] -o OUT.oxm
// oxm import IN.uyvy --size WxH --rate R [--audio IN.wav] -o OUT.oxm
// (--key KEY.y4m with either: key fields from a grey stream)
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OxmFile.h"
#include "byte_stream.h"
#include "clip_handle.h"
#include "clip_source.h"
#include "command_line.h"
#include "commands.h"
#include "field_weave.h"
#include "output_file.h"
#include "progress.h"
#include "record_layout.h"
#include "tool_error.h"
#include "tool_system.h"
#include "video_standard.h"
#include "wav.h"
#include "wording.h"
#include "y4m.h"

namespace oxmtool {

namespace {

constexpr size_t kHeaderLineLimit = 4096;

// The pictures coming in: YUV4MPEG2 4:2:2 frames, or raw uyvy422 frames.
// What the input is comes from its content: a stream that starts with
// "YUV4MPEG2 " is read as one, whatever --size and --rate say.
class PictureInput {
public:
    PictureInput(const std::string& path, const CommandLine& line) : in(path) {
        const std::string start = in.peek(12);
        if (looksLikeY4m(start)) {
            readY4mHeader(line);
        } else if (start.compare(0, 4, "RIFF") == 0 && start.compare(8, 4, "WAVE") == 0) {
            throw ToolError(in.name() + ": is a WAV file; sound goes with --audio", kExitUsage);
        } else if (!line.has("size")) {
            throw ToolError(in.name() + ": not a YUV4MPEG2 stream (raw uyvy422 frames need --size and --rate)",
                            kExitUsage);
        } else {
            raw = true;
            parseSize(line.value("size"), &width, &height);
            parseRate(line.value("rate"), &rateNumerator, &rateDenominator);
        }
        standard = standardForFrame(width, height, rateNumerator, rateDenominator);
        if (standard == nullptr) {
            throw ToolError(in.name() + ": " + std::to_string(width) + "x" + std::to_string(height) + " at " +
                            std::to_string(rateNumerator) + "/" + std::to_string(rateDenominator) +
                            " frames per second cannot be held: a clip is 720x486 or 720x480 at 30000/1001, "
                            "or 720x576 at 25");
        }
        frame.resize(size_t{width} * height * 2);
        if (raw && in.sizeIfKnown() % frame.size() != 0) {
            throw ToolError(in.name() + ": " + counted(in.sizeIfKnown(), "byte") + " are not a whole number of " +
                                std::to_string(width) + "x" + std::to_string(height) + " uyvy422 frames of " +
                                std::to_string(frame.size()) + " bytes",
                            kExitUsage);
        }
    }

    const VideoStandard& clipStandard() const { return *standard; }
    const std::string& name() const { return in.name(); }
    uint32_t frameWidth() const { return width; }
    uint32_t frameHeight() const { return height; }
    uint32_t rateNum() const { return rateNumerator; }
    uint32_t rateDen() const { return rateDenominator; }
    char fieldOrder() const { return interlace; }

    // Frames in the input, when its size tells; 0 otherwise.
    uint64_t expectedFrames() const {
        const uint64_t size = in.sizeIfKnown();
        const uint64_t each = frame.size() + (raw ? 0 : std::strlen(kY4mFrameMarker));
        return size > headerBytes ? (size - headerBytes) / each : 0;
    }

    // Reads the next frame into the two fields; false at the end of the input.
    bool next(uint64_t number, uint8_t* field1, uint8_t* field2) {
        if (!raw) {
            std::string marker;
            const uint64_t at = in.position();
            if (!in.readLine(&marker, kHeaderLineLimit)) return false;
            requirePrintable(marker, at);
            if (marker.compare(0, 5, "FRAME") != 0) {
                throw ToolError(in.name() + ": frame " + std::to_string(number) + " does not start with FRAME");
            }
        }
        const size_t got = in.read(frame.data(), frame.size());
        if (raw && got == 0) return false;
        if (got != frame.size()) {
            throw ToolError(in.name() + ": frame " + std::to_string(number) + " is cut short (" +
                            std::to_string(got) + " of " + counted(frame.size(), "byte") + ")");
        }
        FieldPlacement p;
        p.width = width;
        p.fieldLines = standard->fieldLines;
        p.field2OnTop = standard->field2OnTop;
        if (raw) {
            // Woven UYVY lines: every other line belongs to one field.
            const size_t lineBytes = size_t{width} * 2;
            const size_t field1Row = p.field2OnTop ? 1 : 0;
            for (size_t line = 0; line < p.fieldLines; ++line) {
                std::memcpy(field1 + line * lineBytes, frame.data() + (2 * line + field1Row) * lineBytes, lineBytes);
                std::memcpy(field2 + line * lineBytes, frame.data() + (2 * line + 1 - field1Row) * lineBytes,
                            lineBytes);
            }
        } else {
            splitVideo(p, frame.data(), field1, field2);
        }
        return true;
    }

private:
    void requirePrintable(const std::string& headerLine, uint64_t at) const {
        try {
            requirePrintableHeader(headerLine, at);
        } catch (const std::runtime_error& e) {
            throw ToolError(in.name() + ": " + e.what(), kExitUsage);
        }
    }

    void readY4mHeader(const CommandLine& line) {
        std::string header;
        in.readLine(&header, kHeaderLineLimit);
        requirePrintable(header, 0);
        Y4mHeader h;
        try {
            h = parseY4mHeader(header);
        } catch (const std::runtime_error& e) {
            throw ToolError(in.name() + ": " + e.what(), kExitUsage);
        }
        if (h.colour != "422") {
            throw ToolError(in.name() + ": C" + h.colour +
                            " pictures cannot be held: a clip is 4:2:2 (C422; convert with -pix_fmt yuv422p)");
        }
        width = h.width;
        height = h.height;
        rateNumerator = h.rateNumerator;
        rateDenominator = h.rateDenominator;
        interlace = h.interlace;
        headerBytes = header.size() + 1;
        // --size and --rate describe raw frames; given for a YUV4MPEG2 stream
        // they must agree with what its header says.
        if (line.has("size")) {
            uint32_t w = 0, hgt = 0;
            parseSize(line.value("size"), &w, &hgt);
            if (w != width || hgt != height) {
                throw UsageError("--size " + line.value("size") + " contradicts the YUV4MPEG2 header of " +
                                 in.name() + " (" + std::to_string(width) + "x" + std::to_string(height) + ")");
            }
        }
        if (line.has("rate")) {
            uint32_t n = 0, d = 0;
            parseRate(line.value("rate"), &n, &d);
            if (uint64_t{n} * rateDenominator != uint64_t{d} * rateNumerator) {
                throw UsageError("--rate " + line.value("rate") + " contradicts the YUV4MPEG2 header of " +
                                 in.name() + " (" + std::to_string(rateNumerator) + "/" +
                                 std::to_string(rateDenominator) + ")");
            }
        }
    }

    InputStream in;
    bool raw = false;
    uint32_t width = 0, height = 0, rateNumerator = 0, rateDenominator = 0;
    char interlace = '?';
    uint64_t headerBytes = 0;
    const VideoStandard* standard = nullptr;
    std::vector<uint8_t> frame;
};

// Key fields coming in: a grey (Cmono) YUV4MPEG2 stream of the pictures'
// size and rate, one frame of key for each frame of pictures.
class KeyInput {
public:
    KeyInput(const std::string& path, uint32_t width, uint32_t height, uint32_t rateNumerator,
             uint32_t rateDenominator)
        : in(path) {
        if (!looksLikeY4m(in.peek(12))) {
            throw ToolError(in.name() + ": not a YUV4MPEG2 stream (--key takes a grey Cmono one)", kExitUsage);
        }
        std::string header;
        in.readLine(&header, kHeaderLineLimit);
        Y4mHeader h;
        try {
            requirePrintableHeader(header, 0);
            h = parseY4mHeader(header);
        } catch (const std::runtime_error& e) {
            throw ToolError(in.name() + ": " + e.what(), kExitUsage);
        }
        if (h.colour != "mono") {
            throw ToolError(in.name() + ": C" + h.colour + " pictures are no key: --key takes grey (Cmono; convert "
                            "with -pix_fmt gray)");
        }
        if (h.width != width || h.height != height ||
            uint64_t{h.rateNumerator} * rateDenominator != uint64_t{h.rateDenominator} * rateNumerator) {
            throw ToolError(in.name() + ": " + std::to_string(h.width) + "x" + std::to_string(h.height) + " at " +
                            std::to_string(h.rateNumerator) + "/" + std::to_string(h.rateDenominator) +
                            " is not the pictures' " + std::to_string(width) + "x" + std::to_string(height) + " at " +
                            std::to_string(rateNumerator) + "/" + std::to_string(rateDenominator));
        }
        frame.resize(size_t{width} * height);
    }

    // The next key frame into its two fields; false at the end.
    bool next(uint64_t number, const FieldPlacement& p, uint8_t* key1, uint8_t* key2) {
        std::string marker;
        const uint64_t at = in.position();
        if (!in.readLine(&marker, kHeaderLineLimit)) return false;
        try {
            requirePrintableHeader(marker, at);
        } catch (const std::runtime_error& e) {
            throw ToolError(in.name() + ": " + e.what(), kExitUsage);
        }
        if (marker.compare(0, 5, "FRAME") != 0) {
            throw ToolError(in.name() + ": frame " + std::to_string(number) + " does not start with FRAME");
        }
        const size_t got = in.read(frame.data(), frame.size());
        if (got != frame.size()) {
            throw ToolError(in.name() + ": frame " + std::to_string(number) + " is cut short (" +
                            std::to_string(got) + " of " + counted(frame.size(), "byte") + ")");
        }
        splitKey(p, frame.data(), key1, key2);
        return true;
    }
    const std::string& name() const { return in.name(); }

private:
    InputStream in;
    std::vector<uint8_t> frame;
};

// The sound coming in, handed out one frame's samples at a time.
class SoundInput {
public:
    explicit SoundInput(const std::string& path) : in(path), wav(in) { requireClipSound(wav.format(), in.name()); }

    // The next `samples` samples as the clip stores them (two 32-bit values
    // each); past the end of the sound they are silence.
    const int32_t* next(uint32_t samples) {
        values.assign(size_t{samples} * kChannels, 0);
        const size_t got = wav.read(values.data(), samples);
        padded += samples - got;
        return values.data();
    }
    // Samples left after the video ended.
    uint64_t leftOver() {
        uint64_t left = 0;
        values.resize(size_t{4096} * kChannels);
        for (size_t got; (got = wav.read(values.data(), 4096)) > 0;) left += got;
        return left;
    }
    uint64_t silencePadded() const { return padded; }
    const std::string& name() const { return in.name(); }

private:
    InputStream in;
    WavReader wav;
    std::vector<int32_t> values;
    uint64_t padded = 0;
};

}  // namespace

int runImport(const Arguments& args) {
    const CommandLine line = parseCommandLine(args, {{"output", 'o', true},
                                                     {"audio", 0, true},
                                                     {"key", 0, true},
                                                     {"size", 0, true},
                                                     {"rate", 0, true},
                                                     {"overwrite", 'y', false},
                                                     {"no-overwrite", 'n', false},
                                                     {"quiet", 0, false}});
    if (line.positional.size() != 1) throw UsageError("import takes one input (a file, or - for standard input)");
    if (line.has("size") != line.has("rate")) throw UsageError("--size and --rate go together (raw uyvy422 input)");
    const std::string outPath = line.value("output");
    if (outPath.empty()) throw UsageError("import: no output given (-o OUT.oxm)");
    if (outPath == "-") throw UsageError("import: a clip cannot be written to standard output");
    refuseSamePlace({outPath}, {line.positional[0], line.value("audio"), line.value("key")});
    const std::vector<std::string> inputs = {line.positional[0], line.value("audio"), line.value("key")};
    for (size_t i = 0; i < inputs.size(); ++i) {
        for (size_t j = i + 1; j < inputs.size(); ++j) {
            if (!inputs[i].empty() && !inputs[j].empty() && (samePlace(inputs[i], inputs[j]) ||
                                                             (inputs[i] == "-" && inputs[j] == "-"))) {
                throw UsageError(inputs[i] + " is given as two of the inputs (pictures, sound, key)");
            }
        }
    }
    const Overwrite overwrite = overwriteFrom(line.has("overwrite"), line.has("no-overwrite"));

    if (pathKind(outPath) == PathKind::Other) {
        throw ToolError(outPath + ": a clip is written to a file, not to a device or pipe", kExitUsage);
    }
    OutputFile output(outPath, overwrite);  // the clip is built new beside the target
    PictureInput pictures(line.positional[0], line);
    std::unique_ptr<SoundInput> sound;
    if (line.has("audio")) sound.reset(new SoundInput(line.value("audio")));
    std::unique_ptr<KeyInput> keys;
    if (line.has("key")) {
        keys.reset(new KeyInput(line.value("key"), pictures.frameWidth(), pictures.frameHeight(), pictures.rateNum(),
                                pictures.rateDen()));
    }
    const VideoStandard& standard = pictures.clipStandard();
    const char wanted = standard.field2OnTop ? 'b' : 't';
    if ((pictures.fieldOrder() == 't' || pictures.fieldOrder() == 'b') && pictures.fieldOrder() != wanted) {
        std::fprintf(stderr,
                     "oxm: %s: note: the input is %s field first, a %u-line clip %s field first; the fields are "
                     "kept in their raster places\n",
                     pictures.name().c_str(), pictures.fieldOrder() == 't' ? "top" : "bottom", standard.frameLines,
                     wanted == 't' ? "top" : "bottom");
    }

    const std::string building = output.writePath();
    const uint32_t streams = OXMLIB_STREAMS_VIDEO | (keys != nullptr ? OXMLIB_STREAMS_KEY : 0) |
                             (sound != nullptr ? OXMLIB_STREAMS_AUDIO : 0);
    if (!BuildOxmClip(building.c_str(), static_cast<int32_t>(standard.frameLines), streams)) {
        throw ToolError(outPath + ": " + libraryReason("cannot create the clip"));
    }
    std::unique_ptr<ClipHandle> handle(new ClipHandle(building, true));
    std::unique_ptr<OxmFile> clip;
    try {
        clip.reset(new OxmFile(handle->get()));
    } catch (const char* message) {
        throw ToolError(outPath + ": " + libraryReason(message));
    }
    StreamChunks chunks;
    if (!streamChunksOf(*clip, &chunks)) throw ToolError(outPath + ": " + libraryReason("the library gives no layout"));
    PoolBuffer field1(chunks.role[kVideo1].chunkSize), field2(chunks.role[kVideo2].chunkSize);
    PoolBuffer key1(chunks.role[kKey1].chunkSize), key2(chunks.role[kKey2].chunkSize);
    FieldPlacement placement;
    placement.width = kClipWidth;
    placement.fieldLines = standard.fieldLines;
    placement.field2OnTop = standard.field2OnTop;

    Progress progress("import " + pictures.name(), pictures.expectedFrames(),
                      progressStyleFor(line.has("quiet"), stderr));
    uint64_t frames = 0;
    int64_t firstSample = 0;
    for (; pictures.next(frames, field1.data(), field2.data()); ++frames) {
        throwIfInterrupted();
        if (frames > UINT32_MAX - 1) throw ToolError(pictures.name() + ": more frames than a clip numbers");
        const uint32_t f = static_cast<uint32_t>(frames);
        bool v1 = false, v2 = false, k1 = keys == nullptr, k2 = keys == nullptr;
        if (keys != nullptr && !keys->next(frames, placement, key1.data(), key2.data())) {
            throw ToolError(keys->name() + ": the key ends after " + counted(frames, "frame") + ", before the pictures");
        }
        clip->WriteData(f, field1.data(), &v1, field2.data(), &v2, key1.data(), keys != nullptr ? &k1 : nullptr,
                        key2.data(), keys != nullptr ? &k2 : nullptr, nullptr, nullptr);
        bool soundDone = true;
        if (sound != nullptr) {
            // The library lays the frame's audio chunk, header and all.
            const uint32_t samples = clip->GetNoSamples(f);
            const int32_t* values = sound->next(samples);
            soundDone = clip->WriteAudioSamples_32(firstSample, samples,
                                                   reinterpret_cast<unsigned char*>(const_cast<int32_t*>(values)));
            firstSample += samples;
        }
        if (!v1 || !v2 || !k1 || !k2 || !soundDone) {
            throw ToolError(outPath + ": " + libraryReason("frame " + std::to_string(f) +
                                                                            " could not be written"));
        }
        progress.update(frames + 1);
    }
    // A signal that came after the last frame's check, while the next read
    // waited for the end of the stream, still stops the import: nothing is
    // committed once the user asked to stop.
    throwIfInterrupted();
    progress.finish();
    if (frames == 0) throw ToolError(pictures.name() + ": no frames to import");
    if (keys != nullptr && keys->next(frames, placement, key1.data(), key2.data())) {
        throw ToolError(keys->name() + ": the key runs past the " + counted(frames, "frame") + " of pictures");
    }
    if (sound != nullptr) {
        const uint64_t left = sound->leftOver();
        if (left > 0) {
            throw ToolError(sound->name() + ": the sound runs " + counted(left, "sample") + " past the " +
                            counted(frames, "frame") + " of video; cut it to the video's length (ffmpeg -t)");
        }
        if (sound->silencePadded() > 0) {
            std::fprintf(stderr, "oxm: %s: note: the sound ends %s before the video; silence fills them\n",
                         sound->name().c_str(), counted(sound->silencePadded(), "sample").c_str());
        }
    }
    clip.reset();
    handle.reset();
    output.commit();
    return kExitSound;
}

}  // namespace oxmtool
