// oxm info FILE... [--json]
#include <cstdio>
#include <string>

#include "clip_judgement.h"
#include "clip_source.h"
#include "command_line.h"
#include "commands.h"
#include "json_writer.h"
#include "record_layout.h"
#include "tool_error.h"
#include "tool_system.h"
#include "wording.h"

namespace oxmtool {

namespace {

// The loop in describe stops at this count or at the clip's last frame, whichever comes first, so
// a three-frame clip has all three frames judged.
constexpr uint32_t kFramesJudged = 5;  // the audio headers the library reads at open

// What describe learns of one file, kept together so that printText and printJson format the same
// facts and the same judgement.
struct Described {
    SourceInfo info;
    RecordLayout layout;
    std::string state;  // the judgement of what info reads: the header and the first records
    // Stills report progressive. For a clip, field 2 on top reads as bottom_first, and otherwise
    // top_first.
    const char* fieldOrder() const {
        if (info.isStill) return "progressive";
        return info.placement().field2OnTop ? "bottom_first" : "top_first";
    }
};

// Opens the file and reads its header information. For a clip it derives the record layout from
// the data start, record size and file size, then judges that layout and, when there is audio, the
// first few frames. A still skips all of that: it is called sound, with only its file size filled
// in.
Described describe(const std::string& path) {
    Described d;
    ClipSource source(path);
    d.info = source.info();
    if (d.info.isStill) {
        d.layout.fileSize = fileSize(path);
        d.state = "sound";
        return d;
    }
    d.layout = recordLayoutFrom(d.info.dataStart, d.info.recordSize, fileSize(path));
    // Reading every frame is check's work; info judges the header and the
    // audio headers the library itself reads at open.
    Judgement judgement;
    judgement.layout(d.info, d.layout);
    if (d.info.hasAudio) {
        // One set of buffers is made before the loop and reused for every frame read.
        FrameBuffers buffers = source.makeBuffers(false, false, true);
        for (uint64_t f = 0; f < d.info.frames && f < kFramesJudged; ++f) {
            source.read(static_cast<uint32_t>(f), buffers);
            judgement.frame(d.info, static_cast<uint32_t>(f), buffers);
        }
    }
    d.state = judgement.verdict();
    // A verdict with problems gains the first one in parentheses and points the reader to oxm
    // check for the rest.
    if (judgement.problems() > 0) d.state += " (the first: " + judgement.firstProblem() + "; oxm check tells more)";
    return d;
}

// Seconds of the clip: its frames at its frame rate (30000/1001 exactly for
// 525 lines).
double duration(const SourceInfo& i) {
    // A still counts as one second, matching the one frame per second that its rate line reports.
    if (i.isStill) return 1.0;
    // Without a standard ratio the time comes from the field rate at two fields per frame: 100
    // frames at 50 fields per second give 100 × 2 / 50 = 4 s.
    if (!i.standardRate) return static_cast<double>(i.frames) * 2.0 / i.fieldsPerSecond;
    // The ratio is applied as a fraction: 300 frames at 30000/1001 give 300 × 1001 / 30000 = 10.01
    // s.
    return static_cast<double>(i.frames) * i.rateDenominator / i.rateNumerator;
}

// Returns N/D as text, or an empty string when there is no ratio to give. With fields set, the
// numerator is doubled, so a frame rate of 30000/1001 gives 60000/1001 fields. A still has a frame
// ratio of 1/1 but no field ratio.
std::string rateRatio(const Described& d, bool fields) {
    if (d.info.isStill) return fields ? "" : "1/1";
    if (!d.info.standardRate) return "";
    const uint32_t num = d.info.rateNumerator, den = d.info.rateDenominator;
    return std::to_string(fields ? num * 2 : num) + "/" + std::to_string(den);
}

// Writes one report with its labels padded to one column. The lines about fields, audio, chunks
// and records appear only where the file has them.
void printText(const Described& d) {
    const SourceInfo& i = d.info;
    const FieldPlacement p = i.placement();
    std::printf("file             %s\n", i.path.c_str());
    std::printf("type             %s\n", i.isStill ? "still image (a progressive clip of one frame)" : "clip");
    std::printf("streams          video %s, key %s, audio %s\n", i.hasVideo ? "yes" : "no", i.hasKey ? "yes" : "no",
                i.hasAudio ? "yes" : "no");
    if (i.isStill) {
        std::printf("picture          %u x %u\n", i.width, i.fieldLines);
    } else if (i.hasVideo || i.hasKey) {
        std::printf("fields           %u x %u each; frames %u x %u, %s\n", i.width, i.fieldLines, i.width,
                    p.frameLines(),
                    p.field2OnTop ? "field 2 on top (bottom field first)" : "field 1 on top (top field first)");
    }
    if (i.isStill) {
        std::printf("rate             1 frame per second\n");
    } else {
        const std::string fieldRatio = rateRatio(d, true);
        const std::string frameRatio = rateRatio(d, false);
        // The temporary strings built in the argument list live until printf returns, so their
        // c_str pointers stay valid for the call.
        std::printf("rate             %.6f fields per second%s, %.6f frames per second%s\n", i.fieldsPerSecond,
                    fieldRatio.empty() ? " (no standard rate)" : (" (" + fieldRatio + ")").c_str(),
                    i.fieldsPerSecond / 2, frameRatio.empty() ? "" : (" (" + frameRatio + ")").c_str());
    }
    std::printf("frames           %llu (%.3f s)\n", static_cast<unsigned long long>(i.frames), duration(i));
    if (i.hasAudio) {
        std::printf("audio            %u Hz, %s, %u-bit, %s (%.3f s)\n", i.sound.sampleRate,
                    counted(i.sound.channels, "channel").c_str(), i.sound.bits, counted(i.samples, "sample").c_str(),
                    i.sound.sampleRate == 0 ? 0.0 : static_cast<double>(i.samples) / i.sound.sampleRate);
        std::printf("cadence          %u %u %u %u %u samples in frames 0 to 4, repeating\n", i.cadence[0],
                    i.cadence[1], i.cadence[2], i.cadence[3], i.cadence[4]);
    }
    if (!i.isStill) {
        // A chunk size of zero is shown as none.
        const auto chunk = [](uint32_t bytes) { return bytes == 0 ? std::string("none") : std::to_string(bytes); };
        std::printf("chunks           video field %s, key field %s, audio %s (bytes)\n",
                    chunk(i.videoChunkBytes).c_str(), chunk(i.keyChunkBytes).c_str(), chunk(i.audioChunkBytes).c_str());
        // The record line needs a known layout; without one, only the file size below is printed.
        if (d.layout.known) {
            std::printf("records          %u bytes each, from byte %llu\n", d.layout.recordSize,
                        static_cast<unsigned long long>(d.layout.dataStart));
        }
    }
    std::printf("file size        %llu bytes\n", static_cast<unsigned long long>(d.layout.fileSize));
    if (!i.isStill && d.layout.known) {
        // partialBytes counts the bytes after the last whole record, so zero means the file ends
        // on a record boundary.
        if (d.layout.partialBytes == 0) {
            std::printf("partial record   none\n");
        } else {
            std::printf("partial record   %s after the last whole record (cut short or still being written)\n",
                        counted(d.layout.partialBytes, "byte").c_str());
        }
    }
    std::printf("state            %s\n", d.state.c_str());
}

// Writes one picture stream, video or key, as an object, or null when that stream is absent. The
// caller passes the chunk size because it differs between the two streams.
void pictureJson(JsonWriter& json, const Described& d, bool present, uint32_t chunkBytes) {
    if (!present) {
        json.null();
        return;
    }
    const SourceInfo& i = d.info;
    json.beginObject();
    json.key("width");
    json.number(uint64_t{i.width});
    json.key("field_lines");
    if (i.isStill) {
        json.null();
    } else {
        json.number(uint64_t{i.fieldLines});
    }
    json.key("frame_lines");
    json.number(uint64_t{i.placement().frameLines()});
    json.key("field_order");
    json.string(d.fieldOrder());
    json.key("chunk_size");
    json.number(uint64_t{chunkBytes});
    json.endObject();
}

// Turns the empty string that rateRatio uses for no ratio into JSON null, and any other ratio into
// a string.
void optionalRatio(JsonWriter& json, const std::string& ratio) {
    if (ratio.empty()) {
        json.null();
    } else {
        json.string(ratio);
    }
}

// Writes one file's object with the same facts as printText. Absent streams and values that do not
// apply are written as null rather than left out, so every object carries the same keys.
void printJson(JsonWriter& json, const Described& d) {
    const SourceInfo& i = d.info;
    json.beginObject();
    json.key("file");
    json.string(i.path);
    json.key("type");
    json.string(i.isStill ? "still" : "clip");
    json.key("file_size");
    json.number(d.layout.fileSize);
    json.key("video");
    pictureJson(json, d, i.hasVideo, i.videoChunkBytes);
    json.key("key");
    pictureJson(json, d, i.hasKey, i.keyChunkBytes);
    json.key("audio");
    if (i.hasAudio) {
        json.beginObject();
        json.key("sample_rate");
        json.number(uint64_t{i.sound.sampleRate});
        json.key("channels");
        json.number(uint64_t{i.sound.channels});
        json.key("bits");
        json.number(uint64_t{i.sound.bits});
        json.key("chunk_size");
        json.number(uint64_t{i.audioChunkBytes});
        json.key("cadence");
        json.beginArray();
        for (uint32_t c : i.cadence) json.number(uint64_t{c});
        json.endArray();
        json.key("samples");
        json.number(i.samples);
        json.endObject();
    } else {
        json.null();
    }
    json.key("fields_per_second");
    if (i.isStill) {
        json.null();
    } else {
        json.number(i.fieldsPerSecond);
    }
    json.key("fields_per_second_ratio");
    optionalRatio(json, rateRatio(d, true));
    json.key("frames_per_second");
    json.number(i.isStill ? 1.0 : i.fieldsPerSecond / 2);
    json.key("frames_per_second_ratio");
    optionalRatio(json, rateRatio(d, false));
    json.key("frames");
    json.number(i.frames);
    json.key("duration");
    json.number(duration(i));
    // Record fields are null for stills and for clips whose layout is unknown, matching where
    // printText leaves its record lines out.
    const bool records = !i.isStill && d.layout.known;
    json.key("data_start");
    records ? json.number(d.layout.dataStart) : json.null();
    json.key("record_size");
    records ? json.number(uint64_t{d.layout.recordSize}) : json.null();
    json.key("partial_record_bytes");
    records ? json.number(d.layout.partialBytes) : json.null();
    // The text's own words, so a script sees the judgement a reader sees.
    json.key("state");
    json.string(d.state);
    json.endObject();
}

}  // namespace

// Built once on the first call and returned by reference, so every call yields the same list.
const std::vector<OptionDef>& infoOptions() {
    static const std::vector<OptionDef> kOptions = {
        {"json", 0, false, nullptr, "one JSON array with an object per FILE (its keys are listed in the README)"},
        quietOption()};
    return kOptions;
}

// Describes each FILE in turn. An error on one file is reported, sets the exit status to
// kExitUsage and does not stop the rest. In JSON mode the failed file still gets an object with
// file and error, so the array holds one entry per FILE. The array is written only after the loop.
int runInfo(const Arguments& args) {
    const CommandLine line = parseCommandLine(args, infoOptions());
    if (line.positional.empty()) throw UsageError("info: no FILE given");
    const bool asJson = line.has("json");
    int status = kExitSound;
    JsonWriter json;
    if (asJson) json.beginArray();
    for (size_t n = 0; n < line.positional.size(); ++n) {
        const std::string& path = line.positional[n];
        try {
            const Described d = describe(path);
            if (asJson) {
                printJson(json, d);
            } else {
                // A blank line goes before each report after the first.
                if (n > 0) std::printf("\n");
                printText(d);
            }
        } catch (const ToolError& e) {
            reportError(e.what());
            status = kExitUsage;
            if (asJson) {
                json.beginObject();
                json.key("file");
                json.string(path);
                json.key("error");
                json.string(e.what());
                json.endObject();
            }
        }
    }
    if (asJson) {
        json.endArray();
        std::fputs(json.text().c_str(), stdout);
    }
    return status;
}

}  // namespace oxmtool
