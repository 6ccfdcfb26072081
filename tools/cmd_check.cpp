// oxm check FILE... [--md5]
#include <cstdio>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "clip_judgement.h"
#include "clip_source.h"
#include "command_line.h"
#include "commands.h"
#include "frame_picture.h"
#include "progress.h"
#include "record_layout.h"
#include "tool_error.h"
#include "tool_system.h"
#include "wording.h"

namespace oxmtool {

namespace {

// This many problems are printed for each file. Any further problems are only counted, then summed
// up after the last frame.
constexpr uint64_t kProblemsShown = 20;

// Returns the exit status for the file. With --md5 standard output carries
// exactly what FFmpeg's framemd5 prints for the export, and the findings go
// to standard error, so that the two lists compare with diff.
int checkFile(const std::string& path, bool md5, bool quiet) {
    ClipSource source(path);
    const SourceInfo& info = source.info();
    std::FILE* report = md5 ? stderr : stdout;
    uint64_t shown = 0;
    Judgement judgement([&](const std::string& problem) {
        // `shown` counts every problem, including those past the cap, so it later gives how many
        // were left out.
        if (shown++ < kProblemsShown) std::fprintf(report, "%s: %s\n", path.c_str(), problem.c_str());
    });
    // The record layout is judged against the file's size on disk. A still has no records.
    if (!info.isStill) judgement.layout(info, recordLayoutFrom(info.dataStart, info.recordSize, fileSize(path)));
    if (md5) std::fputs(frameMd5Header(info).c_str(), stdout);
    // Every role is read so that the judgement sees every part that cannot be read, even though
    // only video is hashed.
    FrameBuffers buffers = source.makeBuffers(true, true, true);
    std::vector<uint8_t> picture;
    Progress progress("check " + path, info.frames, progressStyleFor(quiet, stderr));
    for (uint64_t f = 0; f < info.frames; ++f) {
        throwIfInterrupted();
        const uint32_t frame = static_cast<uint32_t>(f);
        source.read(frame, buffers);
        judgement.frame(info, frame, buffers);
        // A frame is hashed only when all of its video fields came whole. A frame that lacks one
        // is counted as damage and leaves a gap in the hash list.
        if (md5 && info.hasVideo && buffers.video1Done && (info.isStill || buffers.video2Done)) {
            wovenVideo(info, buffers, picture);
            std::printf("%s\n", frameMd5Line(f, picture).c_str());
        }
        progress.update(f + 1);
    }
    progress.finish();
    // For example, with 23 problems, 20 are printed and then "... and 3 more problems".
    if (shown > kProblemsShown) {
        std::fprintf(report, "%s: ... and %s more\n", path.c_str(),
                     counted(shown - kProblemsShown, "problem").c_str());
    }
    std::fprintf(report, "%s: %s, %s\n", path.c_str(), judgement.verdict().c_str(),
                 counted(info.frames, "frame").c_str());
    // Frames whose sound is not yet laid are not damage, so a clip with only those still exits as
    // sound.
    return judgement.problems() == 0 ? kExitSound : kExitDamaged;
}

}  // namespace

const std::vector<OptionDef>& checkOptions() {
    static const std::vector<OptionDef> kOptions = {
        {"md5", 0, false, nullptr,
         "print what ffmpeg -f framemd5 prints for the export (frames woven as planar 4:2:2); the findings go to "
         "standard error"},
        quietOption()};
    return kOptions;
}

int runCheck(const Arguments& args) {
    const CommandLine line = parseCommandLine(args, checkOptions());
    if (line.positional.empty()) throw UsageError("check: no FILE given");
    const bool md5 = line.has("md5");
    int status = kExitSound;
    for (const std::string& path : line.positional) {
        int fileStatus;
        try {
            fileStatus = checkFile(path, md5, line.has("quiet"));
        } catch (const ToolError& e) {
            // An interrupt ends the whole run instead of being charged to one file.
            if (interruptSignal() != 0) throw;
            reportError(e.what());
            // Any error without the usage code, such as a frame that the library fails to read,
            // marks the file damaged.
            fileStatus = e.exitCode() == kExitUsage ? kExitUsage : kExitDamaged;
        }
        // Unreadable outranks damaged, damaged outranks sound.
        if (fileStatus == kExitUsage || (fileStatus == kExitDamaged && status == kExitSound)) status = fileStatus;
    }
    return status;
}

}  // namespace oxmtool
