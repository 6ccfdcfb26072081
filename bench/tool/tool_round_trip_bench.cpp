// A 10-second 625-line clip through oxm and back, side by side with FFmpeg's
// own copy of the same YUV4MPEG2 file, in one run:
//   oxm export   clip -> Y4M + WAV
//   oxm import   Y4M + WAV -> clip
//   ffmpeg copy  Y4M -> Y4M (FFmpeg reads and writes the same frames)
// Runs are interleaved and the median of each is reported with the ratio of
// the round trip (export + import) to FFmpeg's copy. Wall-clock time, warm
// page cache, all files in the build folder (a disk, not tmpfs).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_timing.h"

namespace {

constexpr int kRuns = 7;

}  // namespace

int main() {
    const std::string oxm = OXM_TOOL_PATH;
    const std::string dir = "tool-bench-files";
    const auto in = [&](const char* name) { return dir + "/" + name; };
    if (std::system(("mkdir -p " + dir).c_str()) != 0) return 1;
    // The source: 250 frames of 720x576 4:2:2 at 25, top field first, and 10 s of stereo sound.
    secondsOf("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 250 -pix_fmt yuv422p "
              "-vf setfield=tff " + in("source.y4m"));
    secondsOf("ffmpeg -nostdin -v error -y -f lavfi -i sine=f=997:r=48000 -ac 2 -t 10 -c:a pcm_s32le " + in("source.wav"));
    secondsOf(oxm + " import " + in("source.y4m") + " --audio " + in("source.wav") + " -o " + in("clip.oxm") +
              " --quiet -y");

    std::vector<double> exports, imports, copies;
    for (int run = 0; run < kRuns; ++run) {
        exports.push_back(secondsOf(oxm + " export " + in("clip.oxm") + " -o " + in("export.y4m") + " --audio " +
                                    in("export.wav") + " --quiet -y"));
        imports.push_back(secondsOf(oxm + " import " + in("export.y4m") + " --audio " + in("export.wav") + " -o " +
                                    in("back.oxm") + " --quiet -y"));
        copies.push_back(secondsOf("ffmpeg -nostdin -v error -y -i " + in("export.y4m") + " -f yuv4mpegpipe " +
                                   in("ffmpeg-copy.y4m")));
    }
    // The round trip must give the same frames back.
    secondsOf(oxm + " check --md5 --quiet " + in("clip.oxm") + " | grep -v '^#' >" + in("clip.md5"));
    secondsOf(oxm + " check --md5 --quiet " + in("back.oxm") + " | grep -v '^#' >" + in("back.md5"));
    secondsOf("cmp " + in("clip.md5") + " " + in("back.md5"));
    const double e = median(exports), i = median(imports), c = median(copies);
    std::printf("10-second 625-line clip (250 frames, 207 MB of video, 3.8 MB of sound), median of %d runs\n", kRuns);
    std::printf("| step | seconds | frames per second |\n|---|---|---|\n");
    std::printf("| oxm export (clip -> Y4M + WAV) | %.3f | %.0f |\n", e, 250 / e);
    std::printf("| oxm import (Y4M + WAV -> clip) | %.3f | %.0f |\n", i, 250 / i);
    std::printf("| oxm round trip (export + import) | %.3f | %.0f |\n", e + i, 250 / (e + i));
    std::printf("| ffmpeg copy (Y4M -> Y4M) | %.3f | %.0f |\n", c, 250 / c);
    std::printf("round trip / ffmpeg copy = %.2f (target <= 1.5); export / copy = %.2f; import / copy = %.2f\n",
                (e + i) / c, e / c, i / c);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
