// oxm export FILE -o OUT.y4m [--audio OUT.wav] [--key KEY.y4m] [--frames A-B]
//            [--fields separate] [--s16]
// oxm export FILE -o OUT.EXT|-f FORMAT [-c:v NAME] [-c:a NAME] [--key alpha|stream]
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "clip_judgement.h"
#include "clip_source.h"
#include "command_line.h"
#include "commands.h"
#include "frame_picture.h"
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

// The settings `planExport` works out from the command line and `runExport` follows. For a
// container, `keyPath` first holds the word "alpha" or "stream"; `planContainer` turns it into
// `keyMode` and empties it, so no key file is opened.
struct ExportPlan {
    std::string videoPath, keyPath, audioPath;
    bool container = false;  // the video goes into a container FFmpeg writes
    MediaKey keyMode = MediaKey::None;
    FrameRange frames;
    Overwrite overwrite = Overwrite::Refuse;
    bool force = false;
    bool separateFields = false;
    // 32 unless --s16 is given, then 16; it sets the sample width of the WAV file that
    // `SoundOutput` writes.
    uint16_t audioBits = 32;
};

// The stream header of the video (colour "422") or key ("mono") output.
Y4mHeader streamHeader(const SourceInfo& info, bool separateFields, const char* colour) {
    Y4mHeader h;
    h.width = info.width;
    h.colour = colour;
    // A clip's pictures are studio range; a key is a plain 8-bit level.
    h.limitedRange = std::string(colour) == "422";
    // A still is a single picture of `fieldLines` lines. It gets a 1/1 rate, progressive order and
    // square pixels.
    if (info.isStill) {
        h.height = info.fieldLines;
        h.rateNumerator = h.rateDenominator = 1;
        h.interlace = 'p';
        h.aspectNumerator = h.aspectDenominator = 1;
        return h;
    }
    h.rateNumerator = info.rateNumerator;
    h.rateDenominator = info.rateDenominator;
    // Each field becomes its own progressive picture at twice the frame rate. For example,
    // 30000/1001 becomes 60000/1001 with half the woven height.
    if (separateFields) {
        h.height = info.fieldLines;
        h.rateNumerator *= 2;
        h.interlace = 'p';
        return h;  // a field alone has no 4:3 pixel shape: aspect unknown
    }
    // Woven frames have two fields of lines. 'b' (bottom first) is chosen when field 2 lies on
    // top, otherwise 't'.
    h.height = info.fieldLines * 2;
    h.interlace = info.placement().field2OnTop ? 'b' : 't';
    h.aspectNumerator = info.aspectNumerator;
    h.aspectDenominator = info.aspectDenominator;
    return h;
}

// Writes a picture stream's frames: the woven frame, or each field alone.
class PictureOutput {
public:
    // The stream header is written at construction, so the file gets its header as soon as the
    // object exists, even if no picture follows. `out` writes to `writePath()`, not to the final
    // name.
    PictureOutput(OutputFile& target, const Y4mHeader& header) : target(target), out(target.writePath(), target.target()) {
        const std::string text = formatY4mHeader(header);
        out.write(text.data(), text.size());
    }
    void picture(const std::vector<uint8_t>& bytes) {
        // Every picture is preceded by the YUV4MPEG2 frame marker; `bytes` must already be in the
        // layout that the header announced.
        out.write(kY4mFrameMarker, std::strlen(kY4mFrameMarker));
        out.write(bytes.data(), bytes.size());
    }
    // The stream is closed before `target.commit()` runs, so the commit sees a file whose writing
    // has ended.
    void finish() {
        out.close();
        target.commit();
    }

private:
    OutputFile& target;  // outlives this: removes the new file after the stream closed it
    OutputStream out;
};

// Writes a WAV file whose header, made at construction, already states the total number of
// samples. The caller must therefore know the exact sample count of the exported frames before the
// first frame is read.
class SoundOutput {
public:
    SoundOutput(OutputFile& target, uint64_t samples, uint16_t bits, const ClipSound& clip)
        : target(target), out(target.writePath(), target.target()), bits(bits), sampleBytes(clip.sampleBytes()) {
        const std::vector<uint8_t> header = wavHeader(samples, bits, clip);
        out.write(header.data(), header.size());
    }
    // `samples` sample frames of the clip's form (a 32-bit little-endian value of each channel).
    void samples(const uint8_t* data, uint32_t count) {
        // At 32 bits the clip's values go out unchanged: `count` sample frames of `sampleBytes`
        // bytes each.
        if (bits == 32) {
            out.write(data, size_t{count} * sampleBytes);
            return;
        }
        // 16-bit: the upper half of each value, as the library's 16-bit reads give it.
        scratch.resize(size_t{count} * sampleBytes / 2);
        for (size_t v = 0; v < size_t{count} * sampleBytes / 4; ++v) {
            scratch[2 * v] = data[4 * v + 2];
            scratch[2 * v + 1] = data[4 * v + 3];
        }
        out.write(scratch.data(), scratch.size());
    }
    void finish() {
        out.close();
        target.commit();
    }

private:
    OutputFile& target;
    OutputStream out;
    uint16_t bits;
    uint32_t sampleBytes;
    // Reused across calls, so a 16-bit export does not allocate again on every frame.
    std::vector<uint8_t> scratch;
};

// The extension of the last name in `path`, without its dot; "" for none.
std::string extensionOf(const std::string& path) {
    // Only a dot after the last '/' or '\' counts. "dir.v/clip" gives "", "a/b.mov" gives "mov",
    // and "name." gives "".
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot + 1);
}

// YUV4MPEG2 as ever for .y4m, a name without an extension, standard output
// and pipes and devices whose extension no muxer claims; a WAV name takes
// the sound; -f or any other extension a container, which must be one FFmpeg
// knows. Decided before any output is made, so a refusal writes nothing.
void planContainer(const CommandLine& line, ExportPlan& plan) {
    const std::string format = line.value("format");
    const std::string extension = extensionOf(plan.videoPath);
    // Without -o only --key or --audio files are written, so -f has nothing to describe.
    if (plan.videoPath.empty()) {
        if (line.has("format")) throw UsageError("-f names the container of -o, which is not given");
        return;
    }
    if (format.empty()) {
        // No extension, .y4m or standard output keep YUV4MPEG2, with `container` left false.
        if (extension.empty() || extension == "y4m" || standardOutputAlias(plan.videoPath) == "-") return;
        // A device or pipe keeps YUV4MPEG2 unless a muxer claims its name.
        if (pathKind(plan.videoPath) == PathKind::Other && !mediaContainerKnown(plan.videoPath, "")) return;
        // A .wav name given to -o becomes the sound output, and there is then no video output. A
        // separate --audio would be a second sound output, so it is refused.
        if (extension == "wav") {
            if (!plan.audioPath.empty()) throw UsageError("-o " + plan.videoPath + " and --audio both take the sound");
            plan.audioPath = plan.videoPath;
            plan.videoPath.clear();
            return;
        }
    } else if (format == "yuv4mpegpipe") {
        return;
    }
    // Any other output needs a muxer that FFmpeg knows, found by -f or by the extension. The error
    // names whichever of the two was used.
    if (!mediaContainerKnown(plan.videoPath, format)) {
        throw ToolError(plan.videoPath + ": " +
                            (format.empty() ? "no container is known by the extension ." + extension +
                                                  " (-f names one; ffmpeg -muxers lists them)"
                                            : "no container is named '" + format + "' (ffmpeg -muxers lists them)"),
                        kExitUsage);
    }
    // From here on the output is a container. It carries the sound itself, so --audio, --fields
    // separate and a key file name are refused.
    plan.container = true;
    if (!plan.audioPath.empty()) {
        throw UsageError("--audio writes WAV beside YUV4MPEG2; " + plan.videoPath + " takes the sound itself");
    }
    if (line.value("fields", "woven") != "woven") throw UsageError("--fields separate writes YUV4MPEG2 only");
    if (!plan.keyPath.empty()) {
        if (plan.keyPath != "alpha" && plan.keyPath != "stream") {
            throw UsageError("--key with a container wants 'alpha' or 'stream', not '" + plan.keyPath + "'");
        }
        plan.keyMode = plan.keyPath == "alpha" ? MediaKey::Alpha : MediaKey::Stream;
        plan.keyPath.clear();
    }
}

ExportPlan planExport(const CommandLine& line, const SourceInfo& info) {
    ExportPlan plan;
    plan.videoPath = line.value("output");
    plan.keyPath = line.value("key");
    plan.audioPath = line.value("audio");
    // Encoder choices only apply to a container, so they are refused when -o is missing or ends in
    // .y4m. The message prints "-c:v" or "-c:a" with one dash and "--codec-option" with two.
    for (const char* option : {"c:v", "c:a", "codec-option"}) {
        if (line.has(option) && (plan.videoPath.empty() || extensionOf(plan.videoPath) == "y4m")) {
            throw UsageError(std::string(option[0] == 'c' && option[1] == ':' ? "-" : "--") + option +
                             " chooses an encoder of a container output");
        }
    }
    plan.audioBits = line.has("s16") ? 16 : 32;
    const std::string fields = line.value("fields", "woven");
    if (fields != "separate" && fields != "woven") {
        throw UsageError("--fields wants 'separate' or 'woven', not '" + fields + "'");
    }
    plan.separateFields = fields == "separate";
    if (plan.videoPath.empty() && plan.keyPath.empty() && plan.audioPath.empty()) {
        throw UsageError("export: no output given (-o OUT.y4m, --key KEY.y4m or --audio OUT.wav)");
    }
    // No output may be the clip being read.
    refuseSamePlace({plan.videoPath, plan.keyPath, plan.audioPath}, {info.path});
    // `planContainer` may move -o into `audioPath`, so the --s16 check below must come after it.
    planContainer(line, plan);
    plan.overwrite = overwriteFrom(line.has("overwrite"), line.has("no-overwrite"));
    plan.force = line.has("force");
    // With a container --s16 is still meaningful, because `containerSettings` passes it on as
    // `sound16`.
    if (line.has("s16") && plan.audioPath.empty() && !plan.container) {
        throw UsageError("--s16 applies to --audio, which is not given");
    }
    const std::string& path = info.path;
    if (!plan.videoPath.empty() && !info.hasVideo) throw ToolError(path + ": has no video to export");
    if ((!plan.keyPath.empty() || plan.keyMode != MediaKey::None) && !info.hasKey) {
        throw ToolError(path + ": has no key to export");
    }
    if (!plan.audioPath.empty() && !info.hasAudio) throw ToolError(path + ": has no audio to export");
    if (plan.separateFields && info.isStill) throw ToolError(path + ": a still image has no fields to separate");
    // These checks guarantee `info.frames - 1` neither underflows nor overflows the uint32_t frame
    // numbers of `FrameRange`.
    if (info.frames == 0) throw ToolError(path + ": has no frames to export");
    if (info.frames > UINT32_MAX) throw ToolError(path + ": more frames than a frame number reaches");
    plan.frames = {0, static_cast<uint32_t>(info.frames - 1)};
    if (line.has("frames")) {
        plan.frames = parseFrameRange(line.value("frames"));
        // Only the end of the range is checked against the clip; the message gives the valid
        // range, 0 to frames-1.
        if (plan.frames.last >= info.frames) {
            throw UsageError("--frames " + line.value("frames") + ": " + path + " has frames 0 to " +
                             std::to_string(info.frames - 1));
        }
    }
    return plan;
}

// What the container is told of the pictures and how they are encoded.
MediaExport containerSettings(const CommandLine& line, const ExportPlan& plan, const SourceInfo& info,
                              const std::string& writePath) {
    MediaExport e;
    // The container writes to the temporary write path; `shown` is the name the user gave, for use
    // in messages.
    e.path = writePath;
    e.shown = plan.videoPath;
    e.format = line.value("format");
    e.videoCodec = line.value("c:v");
    e.audioCodec = line.value("c:a");
    e.codecOptions = line.value("codec-option");
    e.key = plan.keyMode;
    // This must match `containerSound` in `runExport`, which decides whether samples are actually
    // handed to the writer.
    e.sound = info.hasAudio && !info.isStill;
    e.sound16 = line.has("s16");
    e.clipSound = info.sound;
    const FieldPlacement p = info.placement();
    e.width = info.width;
    // The container always gets full woven frames, as `frameLines()` of the placement.
    e.lines = p.frameLines();
    if (info.isStill) {
        e.rateNumerator = e.rateDenominator = 1;
        e.fieldOrder = 'p';
        return e;
    }
    e.rateNumerator = info.rateNumerator;
    e.rateDenominator = info.rateDenominator;
    e.fieldOrder = p.field2OnTop ? 'b' : 't';
    e.aspectNumerator = info.aspectNumerator;
    e.aspectDenominator = info.aspectDenominator;
    return e;
}

// A part that could not be read, given what a player shows for nothing:
// black video, a clear key, silence.
void blankMissing(FrameBuffers& b) {
    // Buffers that were not allocated (null) or were read whole (done) are left alone. Every
    // blanked part is marked done afterwards.
    const auto blank = [](PoolBuffer& buffer, bool& done, bool video) {
        if (buffer.data() == nullptr || done) return;
        if (video) {
            // Fills UYVY byte pairs with neutral chroma 0x80 and studio black luma 0x10. `i + 1 <
            // size` stops before a trailing odd byte.
            for (uint32_t i = 0; i + 1 < buffer.size(); i += 2) {
                buffer.data()[i] = 0x80;
                buffer.data()[i + 1] = 0x10;
            }
        } else {
            // Key and audio become all zero bytes, header bytes of the audio buffer included; the
            // sound output skips those header bytes.
            std::memset(buffer.data(), 0, buffer.size());
        }
        done = true;
    };
    blank(b.video1, b.video1Done, true);
    blank(b.video2, b.video2Done, true);
    blank(b.key1, b.key1Done, false);
    blank(b.key2, b.key2Done, false);
    blank(b.audio, b.audioDone, false);
}

}  // namespace

const std::vector<OptionDef>& exportOptions() {
    // Built once on first call, and the same list is returned every time.
    static const std::vector<OptionDef> kOptions = {
        {"output", 'o', true, "OUT",
         "the video: its extension names the container (.y4m YUV4MPEG2; .mov, .mkv, .mxf, .avi, .nut, .mp4 and "
         "every other FFmpeg muxer); '-' writes standard output"},
        {"format", 'f', true, "FORMAT", "the container by FFmpeg's name, whatever the extension; needed with -o -"},
        {"audio", 0, true, "OUT.wav", "with YUV4MPEG2 video or alone: the sound as a WAV file (32-bit)"},
        {"key", 0, true, "KEY.y4m|alpha|stream",
         "with YUV4MPEG2: the key fields woven as grey (Cmono) into KEY.y4m; with a container: 'alpha' as the "
         "alpha plane of a codec that has one, or 'stream' as a second, grey video stream"},
        {"c:v", 0, true, "NAME", "the video encoder by FFmpeg's name, instead of uncompressed UYVY"},
        {"c:a", 0, true, "NAME", "the sound encoder by FFmpeg's name, instead of PCM"},
        {"codec-option", 0, true, "KEY=VALUE[:KEY=VALUE...]", "options of the encoders, as FFmpeg names them"},
        {"frames", 0, true, "A-B", "frames A to B only (both included, counted from 0)"},
        {"fields", 0, true, "separate", "YUV4MPEG2: each field as its own picture at the field rate"},
        {"s16", 0, false, nullptr, "the sound as 16-bit samples (the upper half of each)"},
        {"force", 0, false, nullptr,
         "export a damaged clip: what cannot be read is black and silence, and a warning counts it"},
        overwriteOption(),
        noOverwriteOption(),
        quietOption()};
    return kOptions;
}

int runExport(const Arguments& args) {
    const CommandLine line = parseCommandLine(args, exportOptions());
    if (line.positional.size() != 1) throw UsageError("export takes one FILE");
    ClipSource source(line.positional[0]);
    const SourceInfo& info = source.info();
    // The plan is complete, and every refusal it can make has already been made, before any output
    // file exists.
    const ExportPlan plan = planExport(line, info);

    // Damage stops the export at once, naming it; --force exports what can
    // be read and counts what could not.
    Judgement judgement([&](const std::string& problem) {
        if (!plan.force) {
            throw ToolError(info.path + ": " + problem + "; nothing was exported (--force exports what can be read)");
        }
    });
    // Stills are not checked against a record layout; moving clips are compared with the actual
    // file size.
    if (!info.isStill) judgement.layout(info, recordLayoutFrom(info.dataStart, info.recordSize, fileSize(info.path)));

    // Every output is judged (exists? a folder?) before any is opened.
    std::unique_ptr<OutputFile> videoFile, keyFile, soundFile;
    // The video `OutputFile` must exist before the `MediaWriter`, which writes to its write path.
    // In container mode `videoPath` is never empty, because `planContainer` returns early when it
    // is.
    if (!plan.videoPath.empty()) videoFile.reset(new OutputFile(plan.videoPath, plan.overwrite));
    std::unique_ptr<MediaWriter> writer;
    if (plan.container) writer.reset(new MediaWriter(containerSettings(line, plan, info, videoFile->writePath())));
    if (!plan.keyPath.empty()) keyFile.reset(new OutputFile(plan.keyPath, plan.overwrite));
    if (!plan.audioPath.empty()) soundFile.reset(new OutputFile(plan.audioPath, plan.overwrite));
    std::unique_ptr<PictureOutput> video, key;
    std::unique_ptr<SoundOutput> sound;
    // A container's video file is filled by the writer alone, so it gets no YUV4MPEG2 header.
    if (videoFile && !writer) video.reset(new PictureOutput(*videoFile, streamHeader(info, plan.separateFields, "422")));
    if (keyFile) key.reset(new PictureOutput(*keyFile, streamHeader(info, plan.separateFields, "mono")));
    if (soundFile) {
        // The sample count runs from the start of the first frame to the start of the frame after
        // the last. For example, --frames 10-19 counts the samples from frame 10 up to the start
        // of frame 20.
        const uint64_t samples = info.firstSampleOf(uint64_t{plan.frames.last} + 1) - info.firstSampleOf(plan.frames.first);
        sound.reset(new SoundOutput(*soundFile, samples, plan.audioBits, info.sound));
    }

    const bool containerSound = writer != nullptr && info.hasAudio && !info.isStill;
    // Buffers are only requested for the parts some output will use.
    FrameBuffers buffers = source.makeBuffers(video != nullptr || writer != nullptr,
                                              key != nullptr || plan.keyMode != MediaKey::None,
                                              sound != nullptr || containerSound);
    // The samples a chunk holds at most: a cadence that claims more (damage,
    // exported only with --force) is cut to it, the rest is silence.
    const uint32_t sampleBytes = info.sound.sampleBytes();
    // If the chunk is no bigger than its header, or the sound has no sample size, this is 0 and
    // every frame's sound is silence.
    const uint64_t chunkSamples = info.audioChunkBytes > kAudioHeaderBytes && sampleBytes > 0
                                      ? (info.audioChunkBytes - kAudioHeaderBytes) / sampleBytes
                                      : 0;
    std::vector<uint8_t> picture, silence, keyPicture, samples;
    // This is computed in 64 bits because a range from 0 to UINT32_MAX holds 2^32 frames. For the
    // same reason the loop counter `f` is 64-bit, so `f <= last` can become false.
    const uint64_t count = uint64_t{plan.frames.last} - plan.frames.first + 1;
    Progress progress("export " + info.path, count, progressStyleFor(line.has("quiet"), stderr));
    for (uint64_t f = plan.frames.first; f <= plan.frames.last; ++f) {
        throwIfInterrupted();
        const uint32_t frame = static_cast<uint32_t>(f);
        source.read(frame, buffers);
        const std::string missing = missingRoles(buffers);
        if (!missing.empty() && !plan.force) {
            throw ToolError(info.path + ": frame " + std::to_string(f) + ": " +
                            libraryReason(missing + " could not be read whole") +
                            "; nothing was exported (--force exports what can be read)");
        }
        // The frame is judged before `blankMissing` fills the unread parts and marks them done.
        judgement.frame(info, frame, buffers);
        blankMissing(buffers);
        // Field 1 is written before field 2, matching the doubled rate of the header.
        if (video != nullptr && plan.separateFields) {
            fieldVideo(info, buffers.video1.data(), picture);
            video->picture(picture);
            fieldVideo(info, buffers.video2.data(), picture);
            video->picture(picture);
        } else if (video != nullptr) {
            wovenVideo(info, buffers, picture);
            video->picture(picture);
        }
        if (key != nullptr && plan.separateFields) {
            // A key field has one byte per pixel, `width` × `fieldLines` bytes, and is copied as
            // it is.
            const size_t fieldBytes = size_t{info.width} * info.fieldLines;
            picture.assign(buffers.key1.data(), buffers.key1.data() + fieldBytes);
            key->picture(picture);
            picture.assign(buffers.key2.data(), buffers.key2.data() + fieldBytes);
            key->picture(picture);
        } else if (key != nullptr) {
            wovenKey(info, buffers, picture);
            key->picture(picture);
        }
        if (sound != nullptr) {
            const uint32_t samples = info.samplesInFrame(f);
            // For example, 1602 samples with `chunkSamples` 1600 writes 1600 from the chunk and 2
            // of silence. This keeps the total equal to the count already written in the WAV
            // header.
            const uint32_t held = samples < chunkSamples ? samples : static_cast<uint32_t>(chunkSamples);
            sound->samples(buffers.audio.data() + kAudioHeaderBytes, held);
            if (held < samples) {
                silence.assign(size_t{samples - held} * sampleBytes, 0);
                sound->samples(silence.data(), samples - held);
            }
        }
        if (writer != nullptr) {
            // The container always gets woven pictures, since --fields separate was refused for
            // it.
            wovenVideo(info, buffers, picture);
            if (plan.keyMode != MediaKey::None) wovenKey(info, buffers, keyPicture);
            uint32_t count = 0;
            if (containerSound) {
                // The frame's samples as the clip holds them, silence past what the chunk holds.
                count = info.samplesInFrame(f);
                const uint32_t held = count < chunkSamples ? count : static_cast<uint32_t>(chunkSamples);
                // The buffer is zero-filled for the whole frame first, then only the samples the
                // chunk holds are copied over it. When there is no container sound, `count` stays
                // 0.
                samples.assign(size_t{count} * sampleBytes, 0);
                std::memcpy(samples.data(), buffers.audio.data() + kAudioHeaderBytes, size_t{held} * sampleBytes);
            }
            writer->frame(picture.data(), plan.keyMode != MediaKey::None ? keyPicture.data() : nullptr,
                          reinterpret_cast<const int32_t*>(samples.data()), count);
        }
        progress.update(f - plan.frames.first + 1);
    }
    progress.finish();
    // The writer finishes before the video file is committed; the YUV4MPEG2, key and WAV outputs
    // commit inside their own `finish`.
    if (writer != nullptr) {
        writer->finish();
        videoFile->commit();
    }
    if (video != nullptr) video->finish();
    if (key != nullptr) key->finish();
    if (sound != nullptr) sound->finish();
    // Problems can only have been counted with --force, since otherwise the first one would have
    // thrown.
    if (judgement.problems() > 0) {
        std::fprintf(stderr, "oxm: %s: warning: exported with --force despite %s (the first: %s)\n",
                     info.path.c_str(), counted(judgement.problems(), "problem").c_str(),
                     judgement.firstProblem().c_str());
    }
    return kExitSound;
}

}  // namespace oxmtool
