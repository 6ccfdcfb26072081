// oxm's import and export through FFmpeg's libraries, side by side with the
// ffmpeg command doing the same conversion, in one run (warm page cache,
// files in the build folder, runs interleaved, medians):
//   oxm import     MOV (uncompressed UYVY, 32-bit PCM) -> clip
//   ffmpeg         MOV -> NUT, the same pictures and samples decoded and
//                  written again uncompressed
//   oxm export     clip -> MOV (uncompressed UYVY, 32-bit PCM)
//   ffmpeg         MOV -> MOV, the same
// The ratio oxm / ffmpeg of each is printed; the goal is at most 1.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_timing.h"

namespace {

constexpr int kRuns = 5;
constexpr int kFrames = 250;

}  // namespace

int main() {
    const std::string oxm = OXM_TOOL_PATH;
    const std::string dir = "tool-container-bench-files";
    const auto in = [&](const char* name) { return dir + "/" + name; };
    if (std::system(("mkdir -p " + dir).c_str()) != 0) return 1;
    const std::string ffmpeg = "ffmpeg -nostdin -v error -y ";
    // 10 s of 720x576 at 25, top field first, with stereo sound.
    secondsOf(ffmpeg + "-f lavfi -i testsrc2=size=720x576:rate=25:d=10 -f lavfi -i sine=f=997:r=48000:d=10 -ac 2 "
                       "-vf setfield=tff -c:v rawvideo -pix_fmt uyvy422 -c:a pcm_s32le " + in("source.mov"));

    std::vector<double> imports, ffmpegImports, exports, ffmpegExports;
    for (int run = 0; run < kRuns; ++run) {
        imports.push_back(secondsOf(oxm + " import " + in("source.mov") + " -o " + in("clip.oxm") + " --quiet -y"));
        ffmpegImports.push_back(secondsOf(ffmpeg + "-i " + in("source.mov") +
                                          " -c:v rawvideo -pix_fmt uyvy422 -c:a pcm_s32le " + in("ffmpeg.nut")));
        exports.push_back(secondsOf(oxm + " export " + in("clip.oxm") + " -o " + in("export.mov") + " --quiet -y"));
        ffmpegExports.push_back(secondsOf(ffmpeg + "-i " + in("source.mov") +
                                          " -c:v rawvideo -pix_fmt uyvy422 -c:a pcm_s32le " + in("ffmpeg.mov")));
    }
    // Both ways must keep the frames: the export decodes to the source's.
    secondsOf(ffmpeg + "-i " + in("source.mov") + " -map 0:v -f framemd5 - | grep -v '^#' >" + in("source.md5"));
    secondsOf(ffmpeg + "-i " + in("export.mov") + " -map 0:v -f framemd5 - | grep -v '^#' >" + in("export.md5"));
    secondsOf("cmp " + in("source.md5") + " " + in("export.md5"));
    const double i = median(imports), fi = median(ffmpegImports), e = median(exports), fe = median(ffmpegExports);
    std::printf("10-second 625-line MOV (%d frames, 207 MB of UYVY, 3.8 MB of sound), median of %d runs\n", kFrames,
                kRuns);
    std::printf("| step | seconds | frames per second |\n|---|---|---|\n");
    std::printf("| oxm import (MOV -> clip) | %.3f | %.0f |\n", i, kFrames / i);
    std::printf("| ffmpeg (MOV -> NUT, uncompressed) | %.3f | %.0f |\n", fi, kFrames / fi);
    std::printf("| oxm export (clip -> MOV) | %.3f | %.0f |\n", e, kFrames / e);
    std::printf("| ffmpeg (MOV -> MOV, uncompressed) | %.3f | %.0f |\n", fe, kFrames / fe);
    std::printf("import / ffmpeg = %.2f, export / ffmpeg = %.2f (goal <= 1)\n", i / fi, e / fe);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
