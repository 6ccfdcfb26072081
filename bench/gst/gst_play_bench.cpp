// Frames a second and processor time a frame of oxmsrc (read-ahead 0 and 2)
// beside filesrc ! rawvideoparse reading the same woven 576-line frames from
// a raw file, each run from a cold page cache where the process may drop it
// (root), to fakesink sync=false. Every figure is the median of rounds in
// which the three take turns. The clip and the raw file are made in the
// working folder and deleted at the end.
//   OXM_GST_BENCH_FRAMES (default 250, 200 MB a file), OXM_GST_BENCH_ROUNDS (default 3)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <OxmFile.h>
#include <gst/gst.h>

namespace {

// Two fields of 288 lines make each woven 576-line picture that the raw file holds.
constexpr uint32_t kFieldLines = 288;
constexpr size_t kLineBytes = 1440;
// 288 × 1440 = 414720 bytes, which is 810 sectors of 512 bytes.
constexpr size_t kFieldBytes = kFieldLines * kLineBytes;  // a whole number of sectors

// Unset or empty gives the fallback; text that strtoul cannot read as a number gives 0, since the
// end pointer is not checked.
uint32_t fromEnvironment(const char* name, uint32_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

// Writes each frame's two fields into a video-only clip and the same two fields, woven, into the
// raw file, so oxmsrc and rawvideoparse deliver identical pictures. On false the caller deletes
// both files.
bool makeMedia(const std::string& clip, const std::string& raw, uint32_t frames) {
    if (!BuildOxmClip(clip.c_str(), kFieldLines, OXMLIB_STREAMS_VIDEO)) {
        std::fprintf(stderr, "%s\n", OxmLib_LastError());
        return false;
    }
    OxmFile file(clip.c_str());
    std::ofstream out(raw, std::ios::binary);
    std::vector<uint8_t> field1(kFieldBytes), field2(kFieldBytes), woven(2 * kFieldBytes);
    for (uint32_t f = 0; f < frames; ++f) {
        for (size_t i = 0; i < kFieldBytes; ++i) {
            // Adding f makes each frame's bytes differ from the last frame's.
            field1[i] = static_cast<uint8_t>(i + f);
            field2[i] = static_cast<uint8_t>(i * 3 + f);
        }
        bool done1 = false, done2 = false;
        file.WriteData(f, field1.data(), &done1, field2.data(), &done2, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
        if (!done1 || !done2) return false;
        for (uint32_t line = 0; line < kFieldLines; ++line) {
            std::copy_n(&field1[line * kLineBytes], kLineBytes, &woven[(2 * line) * kLineBytes]);
            std::copy_n(&field2[line * kLineBytes], kLineBytes, &woven[(2 * line + 1) * kLineBytes]);
        }
        out.write(reinterpret_cast<const char*>(woven.data()), static_cast<std::streamsize>(woven.size()));
    }
    // The stream's state covers every raw write of the loop.
    return static_cast<bool>(out);
}

// Syncing first writes dirty pages so they can be dropped too. Writing 3 drops the page cache plus
// dentries and inodes. Without root the open or write fails, and the result is false.
bool dropPageCache() {
    sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    drop.flush();
    return static_cast<bool>(drop);
}

// User plus system time of the whole process, so GStreamer's streaming threads count as well.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Figure {
    double framesPerSecond = 0;
    double cpuMicrosecondsPerFrame = 0;
};

// Times the pipeline from PLAYING to its first EOS or error. The figure is filled even on failure;
// the caller stops all rounds on false.
bool run(const std::string& description, uint32_t frames, Figure* figure) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        std::fprintf(stderr, "%s: %s\n", description.c_str(), error ? error->message : "");
        if (error) g_error_free(error);
        return false;
    }
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Blocks with no timeout, so a pipeline that never ends or fails hangs the bench.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const auto t1 = std::chrono::steady_clock::now();
    const double cpu1 = cpuSeconds();
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (!ok && message) {
        GError* failure = nullptr;
        gst_message_parse_error(message, &failure, nullptr);
        std::fprintf(stderr, "%s: %s\n", description.c_str(), failure->message);
        g_error_free(failure);
    }
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    // Going to NULL stops the streaming threads before the last reference is released.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    figure->framesPerSecond = frames / seconds;
    figure->cpuMicrosecondsPerFrame = (cpu1 - cpu0) * 1e6 / frames;
    return ok;
}

}  // namespace

int main() {
    // FALSE keeps a GST_PLUGIN_PATH already set in the environment.
    g_setenv("GST_PLUGIN_PATH", OXM_GST_PLUGIN_DIR, FALSE);
    gst_init(nullptr, nullptr);
    const uint32_t frames = fromEnvironment("OXM_GST_BENCH_FRAMES", 250);
    const uint32_t rounds = std::max(1u, fromEnvironment("OXM_GST_BENCH_ROUNDS", 3));
    const std::string clip = "oxm-gst-bench.oxm", raw = "oxm-gst-bench.uyvy";
    // Clears leftovers from an earlier run that did not reach its cleanup.
    std::remove(clip.c_str());
    std::remove(raw.c_str());
    if (!makeMedia(clip, raw, frames)) {
        std::remove(clip.c_str());
        std::remove(raw.c_str());
        return 1;
    }
    CloseOxmFile(clip.c_str());
    const std::string sink = " ! fakesink sync=false";
    // A blocksize of one woven frame (829440 bytes) hands rawvideoparse one whole picture per
    // buffer. Index 0 is the baseline for the closing ratios.
    const struct {
        const char* name;
        std::string pipeline;
    } runs[] = {
        {"filesrc ! rawvideoparse", "filesrc location=" + raw + " blocksize=" + std::to_string(2 * kFieldBytes) +
                                        " ! rawvideoparse width=720 height=576 format=uyvy framerate=25/1" + sink},
        {"oxmsrc read-ahead=0", "oxmsrc location=" + clip + " read-ahead=0 name=s s.video" + sink},
        {"oxmsrc read-ahead=2", "oxmsrc location=" + clip + " read-ahead=2 name=s s.video" + sink},
    };
    constexpr size_t kRuns = sizeof(runs) / sizeof(runs[0]);
    std::vector<Figure> figures[kRuns];
    bool cold = true, ok = true;
    // Each round runs all three pipelines in turn, so drift in disk speed spreads over all of
    // them.
    for (uint32_t round = 0; round < rounds && ok; ++round)
        for (size_t r = 0; r < kRuns && ok; ++r) {
            // Calling the drop before the && means it still runs after an earlier failure, and
            // cold stays true only if every drop succeeded.
            cold = dropPageCache() && cold;
            Figure figure;
            ok = run(runs[r].pipeline, frames, &figure);
            figures[r].push_back(figure);
        }
    std::remove(clip.c_str());
    std::remove(raw.c_str());
    if (!ok) return 1;
    std::printf("%u frames of 720x576 UYVY (%.0f KB each), median of %u rounds, page cache %s\n", frames,
                2.0 * kFieldBytes / 1024, rounds, cold ? "dropped before each run" : "NOT dropped (not permitted): warm reads");
    double medians[kRuns];
    for (size_t r = 0; r < kRuns; ++r) {
        // The median is taken by frame rate. The CPU figure comes from that same round, not from a
        // median of its own, and an even count takes the upper middle (round 1 of 2).
        auto byRate = figures[r];
        std::sort(byRate.begin(), byRate.end(),
                  [](const Figure& a, const Figure& b) { return a.framesPerSecond < b.framesPerSecond; });
        const Figure& median = byRate[byRate.size() / 2];
        medians[r] = median.framesPerSecond;
        std::printf("  %-26s %8.1f frames/s  %7.1f us CPU a frame\n", runs[r].name, median.framesPerSecond,
                    median.cpuMicrosecondsPerFrame);
    }
    std::printf("  oxmsrc / rawvideoparse: %.2f (read-ahead 0), %.2f (read-ahead 2); goal at least 0.90 with read-ahead\n",
                medians[1] / medians[0], medians[2] / medians[0]);
    return 0;
}
