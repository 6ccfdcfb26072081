// oxm check FILE... [--md5]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "clip_source.h"
#include "command_line.h"
#include "commands.h"
#include "frame_picture.h"
#include "progress.h"
#include "record_layout.h"
#include "tool_error.h"
#include "video_standard.h"

namespace oxmtool {

namespace {

constexpr size_t kProblemsShown = 20;

// What a check found wrong with one file; printed as it goes, up to a limit.
class Findings {
public:
    Findings(std::string path, bool asComments) : path(std::move(path)), asComments(asComments) {}
    void add(const std::string& problem) {
        if (count++ < kProblemsShown) std::printf("%s%s: %s\n", asComments ? "# " : "", path.c_str(), problem.c_str());
    }
    size_t total() const { return count; }
    void summary(uint64_t frames) const {
        if (count > kProblemsShown) {
            std::printf("%s%s: ... and %zu more problems\n", asComments ? "# " : "", path.c_str(),
                        count - kProblemsShown);
        }
        std::printf("%s%s: %s, %llu frames%s\n", asComments ? "# " : "", path.c_str(), count == 0 ? "sound" : "damaged",
                    static_cast<unsigned long long>(frames),
                    count == 0 ? "" : (", " + std::to_string(count) + " problems").c_str());
    }

private:
    std::string path;
    bool asComments;
    size_t count = 0;
};

// The clip's cadence against what its rate fixes, and against the chunk.
void checkCadence(const SourceInfo& info, Findings& findings) {
    uint64_t five = 0;
    for (uint32_t c : info.cadence) {
        five += c;
        if (uint64_t{c} * kSampleBytes + kAudioHeaderBytes > info.audioChunkBytes) {
            findings.add("the cadence gives a frame " + std::to_string(c) + " samples, more than an audio chunk of " +
                         std::to_string(info.audioChunkBytes) + " bytes holds");
        }
    }
    const bool is525 = info.fieldsPerSecond == 60000.0 / 1001.0;
    const uint64_t expected = is525 ? 8008 : 9600;
    if (isStandardFieldRate(info.fieldsPerSecond) && five != expected) {
        findings.add("the first five audio chunks hold " + std::to_string(five) + " samples; at this rate they hold " +
                     std::to_string(expected));
    }
}

// The header of frame `frame`'s audio chunk against the cadence.
void checkAudioHeader(const SourceInfo& info, uint32_t frame, const uint8_t* chunk, Findings& findings) {
    const std::string where = "frame " + std::to_string(frame) + ": audio chunk ";
    if (std::memcmp(chunk, "AS48", 4) != 0) findings.add(where + "does not start with AS48");
    const int32_t byteCount = static_cast<int32_t>(oxm::loadLe32(chunk + 4));
    const int64_t expected = int64_t{info.samplesInFrame(frame)} * kSampleBytes;
    if (byteCount != expected) {
        findings.add(where + "header says " + std::to_string(byteCount) + " bytes of samples, the cadence " +
                     std::to_string(expected));
    } else if (int64_t{byteCount} + kAudioHeaderBytes > info.audioChunkBytes) {
        findings.add(where + "header says " + std::to_string(byteCount) + " bytes, more than the chunk holds");
    }
}

// Returns the exit status for the file.
int checkFile(const std::string& path, bool md5, bool quiet) {
    ClipSource source(path);
    const SourceInfo& info = source.info();
    Findings findings(path, md5);
    if (!info.isStill) {
        const RecordLayout layout = readRecordLayout(path);
        if (layout.known && layout.partialBytes > 0) {
            findings.add(std::to_string(layout.partialBytes) +
                         " trailing bytes after the last whole frame record (a record cut short)");
        }
        if (info.hasAudio) checkCadence(info, findings);
    }
    FrameBuffers buffers = source.makeBuffers(true, true, true);
    std::vector<uint8_t> picture;
    Progress progress("check " + path, info.frames, progressStyleFor(quiet, stderr));
    for (uint64_t f = 0; f < info.frames; ++f) {
        const uint32_t frame = static_cast<uint32_t>(f);
        const std::string before = lastLibraryText();
        source.read(frame, buffers);
        const std::string missing = missingRoles(buffers);
        if (!missing.empty()) {
            findings.add("frame " + std::to_string(f) + ": " +
                         libraryReason(before, missing + " could not be read whole"));
        }
        if (info.hasAudio && buffers.audioDone) checkAudioHeader(info, frame, buffers.audio.data(), findings);
        if (md5 && info.hasVideo && buffers.video1Done && (info.isStill || buffers.video2Done)) {
            wovenVideo(info, buffers, picture);
            std::printf("%s\n", frameMd5Line(f, picture).c_str());
        }
        progress.update(f + 1);
    }
    progress.finish();
    findings.summary(info.frames);
    return findings.total() == 0 ? kExitSound : kExitDamaged;
}

}  // namespace

int runCheck(const Arguments& args) {
    const CommandLine line = parseCommandLine(args, {{"md5", 0, false}, {"quiet", 0, false}});
    if (line.positional.empty()) throw UsageError("check: no FILE given");
    const bool md5 = line.has("md5");
    int status = kExitSound;
    for (const std::string& path : line.positional) {
        int fileStatus;
        try {
            if (md5) std::printf("#file: %s\n", path.c_str());
            fileStatus = checkFile(path, md5, line.has("quiet"));
        } catch (const ToolError& e) {
            reportError(e.what());
            fileStatus = e.exitCode() == kExitUsage ? kExitUsage : kExitDamaged;
        }
        // Unreadable outranks damaged, damaged outranks sound.
        if (fileStatus == kExitUsage || (fileStatus == kExitDamaged && status == kExitSound)) status = fileStatus;
    }
    return status;
}

}  // namespace oxmtool
