// oxm import IN [--audio FILE] [--key FILE | --key-from-alpha] -o OUT.oxm
// oxm import IN.uyvy --size WxH --rate R [--audio IN.wav] -o OUT.oxm
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OxmFile.h"
#include "byte_stream.h"
#include "clip_formats.h"
#include "clip_handle.h"
#include "clip_source.h"
#include "command_line.h"
#include "commands.h"
#include "field_order.h"
#include "field_weave.h"
#include "media.h"
#include "output_file.h"
#include "progress.h"
#include "record_layout.h"
#include "tool_error.h"
#include "tool_system.h"
#include "wav.h"
#include "wording.h"
#include "y4m.h"

namespace oxmtool {

namespace {

constexpr size_t kHeaderLineLimit = 4096;

// What was done to the input on its way in, said once the clip is in place
// (a refused import says only why).
using Notes = std::vector<std::string>;

// Which way a picture moves so that its fields land where a clip puts them.
enum class LineMove { None, Up, Down };

void moveLines(LineMove move, uint8_t* planar, uint8_t* plane, uint32_t width, uint32_t lines) {
    if (move == LineMove::None) return;
    if (planar != nullptr) movePlanarFrame(planar, width, lines, move == LineMove::Up);
    if (plane != nullptr) moveRows(plane, width, lines, move == LineMove::Up);
}

// A stream number given with --video-stream or --audio-stream, or -1.
int32_t streamOption(const CommandLine& line, const char* name) {
    if (!line.has(name)) return -1;
    uint32_t n = 0;
    if (!parseUnsigned(line.value(name), &n) || n > INT32_MAX) {
        throw UsageError(std::string("--") + name + " wants a stream number (0, 1, ...), not '" + line.value(name) +
                         "'");
    }
    return static_cast<int32_t>(n);
}

// The pictures coming in: YUV4MPEG2 4:2:2 frames, raw uyvy422 frames, or
// anything FFmpeg's libraries decode. What the input is comes from its
// content: a stream that starts with "YUV4MPEG2 " is read as one, whatever
// --size and --rate say; raw frames are taken only with --size.
class PictureInput {
public:
    PictureInput(const std::string& path, const CommandLine& line, bool keyFromAlpha, ClipFormats& formats,
                 Notes& notes)
        : in(isPictureSequence(path) ? nullptr : new InputStream(path)), shown(in ? in->name() : path) {
        const std::string start = in ? in->peek(12) : std::string();
        if (in == nullptr) {
            openMedia(path, line, keyFromAlpha);
        } else if (looksLikeY4m(start)) {
            readY4mHeader(line);
        } else if (start.compare(0, 4, "RIFF") == 0 && start.compare(8, 4, "WAVE") == 0) {
            throw ToolError(in->name() + ": is a WAV file; sound goes with --audio", kExitUsage);
        } else if (line.has("size")) {
            raw = true;
            parseSize(line.value("size"), &width, &height);
            parseRate(line.value("rate"), &rateNumerator, &rateDenominator);
        } else {
            openMedia(path, line, keyFromAlpha);
        }
        if (keyFromAlpha && media == nullptr) {
            throw UsageError("--key-from-alpha takes the alpha of decoded pictures; " + shown +
                             " is YUV4MPEG2 or raw, without alpha (--key takes a grey stream)");
        }
        // Only the height (and, for pictures to be scaled, the rate) picks
        // the clip; its rate, field order and aspect are what the library
        // says of a clip of that height.
        format = media != nullptr ? formats.forRate(height, rateNumerator, rateDenominator)
                                  : formats.forFrame(width, height, rateNumerator, rateDenominator);
        if (format == nullptr) {
            const std::string rate = rateNumerator == 0 ? "an unknown rate"
                                                        : std::to_string(rateNumerator) + "/" +
                                                              std::to_string(rateDenominator) + " frames per second";
            throw ToolError(shown + ": " + std::to_string(width) + "x" + std::to_string(height) + " at " + rate +
                            " cannot be held: a clip is " + formats.framesHeld());
        }
        if (media != nullptr) {
            media->target(format->width, format->frameLines, format->aspectNum, format->aspectDen, line.has("scale"));
            if (width != format->width || height != format->frameLines) {
                notes.push_back(shown + ": note: " + std::to_string(width) + "x" + std::to_string(height) +
                                " pictures are scaled to " + std::to_string(format->width) + "x" +
                                std::to_string(format->frameLines) + ", their shape kept by padding");
            }
            width = format->width;
            height = format->frameLines;
            plane.resize(size_t{width} * height);
        } else if (line.has("scale")) {
            throw UsageError("--scale scales pictures FFmpeg decodes; " + shown + " is YUV4MPEG2 or raw");
        }
        frame.resize(size_t{width} * height * 2);
        if (raw && in->sizeIfKnown() % frame.size() != 0) {
            throw ToolError(in->name() + ": " + counted(in->sizeIfKnown(), "byte") + " are not a whole number of " +
                                std::to_string(width) + "x" + std::to_string(height) + " uyvy422 frames of " +
                                std::to_string(frame.size()) + " bytes",
                            kExitUsage);
        }
        // Fields in the other order move by one line; progressive pictures
        // are cut into two fields as they are.
        const char wanted = format->fieldOrder == OXMLIB_FIELD_ORDER_BOTTOM_FIRST ? 'b' : 't';
        if (interlace == 't' || interlace == 'b') {
            if (interlace != wanted) {
                move = wanted == 't' ? LineMove::Up : LineMove::Down;
                notes.push_back(shown + ": note: the input is " + (interlace == 't' ? "top" : "bottom") +
                                " field first, a " + std::to_string(format->frameLines) + "-line clip " +
                                (wanted == 't' ? "top" : "bottom") + " field first; the pictures are moved one line " +
                                (move == LineMove::Up ? "up" : "down") + " so that each field keeps its time");
            }
        } else if (interlace == 'p') {
            notes.push_back(shown + ": note: the input is progressive; each picture is laid as two fields");
        }
    }

    // What the library says of a clip of the pictures' height.
    const OxmClipFormat& clipFormat() const { return *format; }
    const std::string& name() const { return shown; }
    uint32_t frameWidth() const { return width; }
    uint32_t frameHeight() const { return height; }
    uint32_t rateNum() const { return format->rateNum; }
    uint32_t rateDen() const { return format->rateDen; }
    LineMove lineMove() const { return move; }
    // The key plane of the last frame, from the pictures' alpha.
    const uint8_t* alpha() const { return plane.data(); }
    // The sound of the same file, when FFmpeg reads it.
    std::shared_ptr<MediaSource> mediaSource() const { return media != nullptr ? media->source() : nullptr; }

    // Frames in the input, when its size tells; 0 otherwise.
    uint64_t expectedFrames() const {
        if (media != nullptr) return 0;
        const uint64_t size = in->sizeIfKnown();
        const uint64_t each = frame.size() + (raw ? 0 : std::strlen(kY4mFrameMarker));
        return size > headerBytes ? (size - headerBytes) / each : 0;
    }

    // Reads the next frame into the two fields; false at the end of the input.
    bool next(uint64_t number, uint8_t* field1, uint8_t* field2) {
        const FieldPlacement p = placementOf(*format);
        if (media != nullptr) {
            if (!media->next(frame.data(), plane.data())) return false;
            moveLines(move, frame.data(), plane.data(), width, height);
            splitVideo(p, frame.data(), field1, field2);
            return true;
        }
        if (!raw) {
            std::string marker;
            const uint64_t at = in->position();
            if (!in->readLine(&marker, kHeaderLineLimit)) return false;
            requirePrintable(marker, at);
            if (marker.compare(0, 5, "FRAME") != 0) {
                throw ToolError(in->name() + ": frame " + std::to_string(number) + " does not start with FRAME");
            }
        }
        const size_t got = in->read(frame.data(), frame.size());
        if (raw && got == 0) return false;
        if (got != frame.size()) {
            throw ToolError(in->name() + ": frame " + std::to_string(number) + " is cut short (" +
                            std::to_string(got) + " of " + counted(frame.size(), "byte") + ")");
        }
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
            moveLines(move, frame.data(), nullptr, width, height);
            splitVideo(p, frame.data(), field1, field2);
        }
        return true;
    }

private:
    // A numbered sequence of still images (shot%04d.png) names no file of
    // its own; FFmpeg reads the files it stands for.
    static bool isPictureSequence(const std::string& path) {
        return path.find('%') != std::string::npos && pathKind(path) == PathKind::Missing;
    }

    void openMedia(const std::string& path, const CommandLine& line, bool keyFromAlpha) {
        media.reset(new MediaPictures(path, std::move(in), streamOption(line, "video-stream"),
                                      keyFromAlpha ? MediaPlane::Alpha : MediaPlane::None));
        const MediaVideoFacts& f = media->facts();
        width = f.width;
        height = f.height;
        rateNumerator = f.rateNumerator;
        rateDenominator = f.rateDenominator;
        interlace = f.fieldOrder;
    }

    void requirePrintable(const std::string& headerLine, uint64_t at) const {
        try {
            requirePrintableHeader(headerLine, at);
        } catch (const std::runtime_error& e) {
            throw ToolError(in->name() + ": " + e.what(), kExitUsage);
        }
    }

    void readY4mHeader(const CommandLine& line) {
        std::string header;
        in->readLine(&header, kHeaderLineLimit);
        requirePrintable(header, 0);
        Y4mHeader h;
        try {
            h = parseY4mHeader(header);
        } catch (const std::runtime_error& e) {
            throw ToolError(in->name() + ": " + e.what(), kExitUsage);
        }
        if (h.colour != "422") {
            throw ToolError(in->name() + ": C" + h.colour +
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
                                 in->name() + " (" + std::to_string(width) + "x" + std::to_string(height) + ")");
            }
        }
        if (line.has("rate")) {
            uint32_t n = 0, d = 0;
            parseRate(line.value("rate"), &n, &d);
            if (uint64_t{n} * rateDenominator != uint64_t{d} * rateNumerator) {
                throw UsageError("--rate " + line.value("rate") + " contradicts the YUV4MPEG2 header of " +
                                 in->name() + " (" + std::to_string(rateNumerator) + "/" +
                                 std::to_string(rateDenominator) + ")");
            }
        }
    }

    std::unique_ptr<InputStream> in;  // handed to `media` when FFmpeg reads the input
    std::string shown;
    std::unique_ptr<MediaPictures> media;
    bool raw = false;
    uint32_t width = 0, height = 0, rateNumerator = 0, rateDenominator = 0;
    char interlace = '?';
    LineMove move = LineMove::None;
    uint64_t headerBytes = 0;
    const OxmClipFormat* format = nullptr;
    std::vector<uint8_t> frame;
    std::vector<uint8_t> plane;  // the alpha of FFmpeg's pictures
};

// Key fields coming in: a grey (Cmono) YUV4MPEG2 stream of the pictures'
// size and rate, one frame of key for each frame of pictures, or the grey
// level of pictures FFmpeg decodes.
class KeyInput {
public:
    KeyInput(const std::string& path, const PictureInput& pictures, bool scale)
        : in(new InputStream(path)), shown(in->name()), move(pictures.lineMove()) {
        const uint32_t width = pictures.frameWidth(), height = pictures.frameHeight();
        frame.resize(size_t{width} * height);
        if (!looksLikeY4m(in->peek(12))) {
            media.reset(new MediaPictures(path, std::move(in), -1, MediaPlane::Grey));
            const OxmClipFormat& f = pictures.clipFormat();
            media->target(width, height, f.aspectNum, f.aspectDen, scale);
            return;
        }
        const uint32_t rateNumerator = pictures.rateNum(), rateDenominator = pictures.rateDen();
        std::string header;
        in->readLine(&header, kHeaderLineLimit);
        Y4mHeader h;
        try {
            requirePrintableHeader(header, 0);
            h = parseY4mHeader(header);
        } catch (const std::runtime_error& e) {
            throw ToolError(in->name() + ": " + e.what(), kExitUsage);
        }
        if (h.colour != "mono") {
            throw ToolError(in->name() + ": C" + h.colour + " pictures are no key: --key takes grey (Cmono; convert "
                            "with -pix_fmt gray)");
        }
        if (h.width != width || h.height != height ||
            uint64_t{h.rateNumerator} * rateDenominator != uint64_t{h.rateDenominator} * rateNumerator) {
            throw ToolError(in->name() + ": " + std::to_string(h.width) + "x" + std::to_string(h.height) + " at " +
                            std::to_string(h.rateNumerator) + "/" + std::to_string(h.rateDenominator) +
                            " is not the pictures' " + std::to_string(width) + "x" + std::to_string(height) + " at " +
                            std::to_string(rateNumerator) + "/" + std::to_string(rateDenominator));
        }
    }

    // The next key frame into its two fields; false at the end.
    bool next(uint64_t number, const FieldPlacement& p, uint8_t* key1, uint8_t* key2) {
        if (media != nullptr) {
            if (!media->next(nullptr, frame.data())) return false;
        } else {
            std::string marker;
            const uint64_t at = in->position();
            if (!in->readLine(&marker, kHeaderLineLimit)) return false;
            try {
                requirePrintableHeader(marker, at);
            } catch (const std::runtime_error& e) {
                throw ToolError(in->name() + ": " + e.what(), kExitUsage);
            }
            if (marker.compare(0, 5, "FRAME") != 0) {
                throw ToolError(in->name() + ": frame " + std::to_string(number) + " does not start with FRAME");
            }
            const size_t got = in->read(frame.data(), frame.size());
            if (got != frame.size()) {
                throw ToolError(in->name() + ": frame " + std::to_string(number) + " is cut short (" +
                                std::to_string(got) + " of " + counted(frame.size(), "byte") + ")");
            }
        }
        // The key moves with the pictures it belongs to.
        moveLines(move, nullptr, frame.data(), p.width, p.frameLines());
        splitKey(p, frame.data(), key1, key2);
        return true;
    }
    const std::string& name() const { return shown; }

private:
    std::unique_ptr<InputStream> in;
    std::string shown;
    LineMove move;
    std::unique_ptr<MediaPictures> media;
    std::vector<uint8_t> frame;
};

// The sound coming in, handed out one frame's samples at a time: WAV
// through the tool's reader, anything else through FFmpeg's.
class SoundInput {
public:
    SoundInput(const std::string& path, int32_t stream, const ClipSound& clip, Notes& notes)
        : in(new InputStream(path)), shown(in->name()), channels(clip.channels) {
        const std::string start = in->peek(12);
        if (start.compare(0, 4, "RIFF") == 0 && start.compare(8, 4, "WAVE") == 0 && stream < 0) {
            wav.reset(new WavReader(*in));
            requireClipSound(wav->format(), clip, in->name());
        } else {
            media.reset(new MediaSound(path, std::move(in), stream, clip));
            noteConversion(notes);
        }
    }
    // The sound of the file the pictures come from.
    SoundInput(std::shared_ptr<MediaSource> source, int32_t stream, const ClipSound& clip, Notes& notes)
        : media(new MediaSound(std::move(source), stream, clip)), shown(media->name()), channels(clip.channels) {
        noteConversion(notes);
    }

    // The next `samples` samples as the clip stores them (a 32-bit value of
    // each channel); past the end of the sound they are silence.
    const int32_t* next(uint32_t samples) {
        values.assign(size_t{samples} * channels, 0);
        const size_t got = read(values.data(), samples);
        padded += samples - got;
        return values.data();
    }
    // Samples left after the video ended.
    uint64_t leftOver() {
        uint64_t left = 0;
        values.resize(size_t{4096} * channels);
        for (size_t got; (got = read(values.data(), 4096)) > 0;) left += got;
        return left;
    }
    uint64_t silencePadded() const { return padded; }
    const std::string& name() const { return shown; }
    bool fromContainer() const { return media != nullptr; }

private:
    size_t read(int32_t* into, size_t samples) {
        return wav != nullptr ? wav->read(into, samples) : media->read(into, samples);
    }
    void noteConversion(Notes& notes) const {
        const std::string done = media->conversion();
        if (!done.empty()) notes.push_back(shown + ": note: the sound is " + done);
    }

    std::unique_ptr<InputStream> in;
    std::unique_ptr<WavReader> wav;
    std::unique_ptr<MediaSound> media;
    std::string shown;
    uint32_t channels;
    std::vector<int32_t> values;
    uint64_t padded = 0;
};

}  // namespace

const std::vector<OptionDef>& importOptions() {
    static const std::vector<OptionDef> kOptions = {
        {"output", 'o', true, "OUT.oxm", "the new clip (a file: a clip is not written to a pipe)"},
        {"audio", 0, true, "FILE",
         "the sound from FILE instead of from IN: WAV (48000 Hz, 2 channels, 16, 24 or 32-bit integer) or "
         "anything FFmpeg reads"},
        {"key", 0, true, "FILE",
         "key fields from FILE: a grey (Cmono) YUV4MPEG2 stream of the pictures' size and rate, or the grey "
         "level of the pictures of anything FFmpeg reads"},
        {"key-from-alpha", 0, false, nullptr,
         "key fields from the alpha plane of IN's pictures (ProRes 4444, qtrle, FFV1 with alpha, PNG)"},
        {"video-stream", 0, true, "N", "the pictures from stream N of IN as ffprobe numbers it, not the first"},
        {"audio-stream", 0, true, "N", "the sound from stream N of its input, not the first"},
        {"scale", 0, false, nullptr,
         "pictures of another size are scaled to the standard's, the aspect kept by padding (without it they "
         "are refused, naming both sizes)"},
        {"size", 0, true, "WxH", "raw uyvy422 frames of this size (with --rate)"},
        {"rate", 0, true, "R",
         "raw frames at this many per second: N/D, N, or a decimal such as 29.97 (taken as 30000/1001)"},
        overwriteOption(),
        noOverwriteOption(),
        quietOption()};
    return kOptions;
}

int runImport(const Arguments& args) {
    const CommandLine line = parseCommandLine(args, importOptions());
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
    const bool keyFromAlpha = line.has("key-from-alpha");
    if (keyFromAlpha && line.has("key")) throw UsageError("--key and --key-from-alpha are two sources of one key");
    Notes notes;
    // Clips of each height are made beside the new clip to learn their formats.
    ClipFormats formats(output.writePath());
    PictureInput pictures(line.positional[0], line, keyFromAlpha, formats, notes);
    const ClipSound clipSound = soundOf(pictures.clipFormat());
    std::unique_ptr<SoundInput> sound;
    const int32_t audioStream = streamOption(line, "audio-stream");
    if (line.has("audio")) {
        sound.reset(new SoundInput(line.value("audio"), audioStream, clipSound, notes));
    } else if (pictures.mediaSource() != nullptr) {
        // The input's own sound, when it has one (or the stream asked for).
        const std::shared_ptr<MediaSource> source = pictures.mediaSource();
        if (audioStream >= 0 || mediaHasSound(source)) {
            sound.reset(new SoundInput(source, audioStream, clipSound, notes));
        }
    } else if (audioStream >= 0) {
        throw UsageError("--audio-stream picks a stream of a file FFmpeg reads; give it with --audio");
    }
    if (pictures.mediaSource() != nullptr) mediaSettle(pictures.mediaSource());
    std::unique_ptr<KeyInput> keys;
    if (line.has("key")) keys.reset(new KeyInput(line.value("key"), pictures, line.has("scale")));
    const OxmClipFormat& chosen = pictures.clipFormat();

    const std::string building = output.writePath();
    const bool keyed = keys != nullptr || keyFromAlpha;
    const uint32_t streams = OXMLIB_STREAMS_VIDEO | (keyed ? OXMLIB_STREAMS_KEY : 0) |
                             (sound != nullptr ? OXMLIB_STREAMS_AUDIO : 0);
    if (!BuildOxmClip(building.c_str(), static_cast<int32_t>(chosen.frameLines), streams)) {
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
    // The fields go where the library says they lie in the clip it made;
    // the pictures were prepared for the format it gave beforehand.
    OxmClipFormat made{};
    made.size = sizeof made;
    if (!OxmFile_GetFormat(*clip, &made)) throw ToolError(outPath + ": " + libraryReason("its format cannot be read"));
    if (made.width != chosen.width || made.frameLines != chosen.frameLines || made.fieldOrder != chosen.fieldOrder ||
        !rateIs(made, chosen.rateNum, chosen.rateDen, false)) {
        throw ToolError(outPath + ": the library made a clip other than the one it described");
    }
    PoolBuffer field1(chunks.role[kVideo1].chunkSize), field2(chunks.role[kVideo2].chunkSize);
    PoolBuffer key1(chunks.role[kKey1].chunkSize), key2(chunks.role[kKey2].chunkSize);
    const FieldPlacement placement = placementOf(made);

    Progress progress("import " + pictures.name(), pictures.expectedFrames(),
                      progressStyleFor(line.has("quiet"), stderr));
    uint64_t frames = 0;
    int64_t firstSample = 0;
    for (; pictures.next(frames, field1.data(), field2.data()); ++frames) {
        throwIfInterrupted();
        if (frames > UINT32_MAX - 1) throw ToolError(pictures.name() + ": more frames than a clip numbers");
        const uint32_t f = static_cast<uint32_t>(frames);
        bool v1 = false, v2 = false, k1 = !keyed, k2 = !keyed;
        if (keys != nullptr && !keys->next(frames, placement, key1.data(), key2.data())) {
            throw ToolError(keys->name() + ": the key ends after " + counted(frames, "frame") + ", before the pictures");
        }
        if (keyFromAlpha) splitKey(placement, pictures.alpha(), key1.data(), key2.data());
        clip->WriteData(f, field1.data(), &v1, field2.data(), &v2, key1.data(), keyed ? &k1 : nullptr, key2.data(),
                        keyed ? &k2 : nullptr, nullptr, nullptr);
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
        if (left > 0 && sound->fromContainer()) {
            // A container's sound commonly ends a little after its last
            // picture; a WAV given beside pictures is meant to fit them.
            notes.push_back(sound->name() + ": note: the sound runs " + counted(left, "sample") + " past the " +
                            counted(frames, "frame") + " of video; they are left out");
        } else if (left > 0) {
            throw ToolError(sound->name() + ": the sound runs " + counted(left, "sample") + " past the " +
                            counted(frames, "frame") + " of video; cut it to the video's length (ffmpeg -t)");
        }
        if (sound->silencePadded() > 0) {
            notes.push_back(sound->name() + ": note: the sound ends " + counted(sound->silencePadded(), "sample") +
                            " before the video; silence fills them");
        }
    }
    clip.reset();
    handle.reset();
    output.commit();
    for (const std::string& note : notes) std::fprintf(stderr, "oxm: %s\n", note.c_str());
    return kExitSound;
}

}  // namespace oxmtool
