/*
 * Builds the clips and the expected bytes, sample counts and timestamps that the GStreamer tests
 * compare against, and runs their pipelines. makeClip writes fields from fieldBytes and samples
 * from sampleValue; woven interleaves the same fields in the order a player must produce. sinksFor
 * names the player s and its appsinks v, k and a, and Pipeline::play finds the sinks by those
 * names, pulls them to the end, then drains the bus. initGst must run before any GStreamer call,
 * so the Pipeline constructor calls it first. preroll and seek both wait for the state change to
 * complete before returning.
 */
#include "gst_test_support.h"

#include <cstring>

#include <OxmFile.h>
#include <gst/app/gstappsink.h>
#include <gtest/gtest.h>

namespace oxmgsttest {

namespace {

constexpr uint32_t kWidth = 720;
// A bound on a hung pipeline only: every wait ends on a message or a buffer.
constexpr GstClockTime kHangGuard = 120 * GST_SECOND;
// The five counts add up to 8008, the number of samples in each group of five frames.
const uint32_t kCadence525[5] = {1601, 1601, 1602, 1602, 1602};

// Rounds up to a multiple of 512: 243 × 1440 = 349920 bytes becomes 350208.
uint32_t roundToSector(uint32_t bytes) { return (bytes + 511) / 512 * 512; }

}  // namespace

// In a sanitizer build, the leak checker passes over what GStreamer and
// GLib keep for the life of the process (the registry a scan builds, type
// tables); their stacks end in those libraries because these are built
// without frame pointers. The plugin's own leaks are the leaks tracer's
// verdict in the plain build. Unused elsewhere.
extern "C" const char* __lsan_default_suppressions();
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgstreamer-1.0.so\n";
}

void initGst() {
    // The static initializer runs once per process, however many pipelines are built.
    static const bool once = [] {
        // The variables must be set before gst_init, which reads them.
        g_setenv("GST_PLUGIN_PATH", OXM_GST_PLUGIN_DIR, TRUE);
        g_setenv("GST_REGISTRY", OXM_GST_REGISTRY, TRUE);
        // The plugin is scanned in this process: a scanner of its own could
        // not load a plugin built with a sanitizer that it does not carry.
        g_setenv("GST_REGISTRY_FORK", "no", TRUE);
        gst_init(nullptr, nullptr);
        return true;
    }();
    (void)once;
}

uint32_t frameLines(uint32_t fieldLines) { return 2 * fieldLines; }
// Only the 486-line standard has its first field at the bottom.
bool bottomFirst(uint32_t fieldLines) { return fieldLines == 243; }

std::vector<uint8_t> fieldBytes(uint32_t frame, int field, uint32_t fieldLines, uint32_t bytesPerLine) {
    // The field is padded to whole sectors, and the padding stays zero. Each byte mixes frame,
    // field, position and line, so any two fields, or lines within a field, differ.
    std::vector<uint8_t> bytes(roundToSector(fieldLines * bytesPerLine), 0);
    for (size_t i = 0; i < static_cast<size_t>(fieldLines) * bytesPerLine; ++i)
        bytes[i] = static_cast<uint8_t>(frame * 31 + field * 17 + i * 7 + i / bytesPerLine * 3 + bytesPerLine);
    return bytes;
}

static std::vector<uint8_t> woven(uint32_t frame, uint32_t fieldLines, uint32_t bytesPerLine, int firstField) {
    std::vector<uint8_t> picture(static_cast<size_t>(frameLines(fieldLines)) * bytesPerLine);
    // Field 1 (first in time) is the top field, but for 486 lines, where it
    // is the bottom one.
    const uint32_t field1Row = bottomFirst(fieldLines) ? 1 : 0;
    for (int f = 0; f < 2; ++f) {
        const std::vector<uint8_t> field = fieldBytes(frame, firstField + f, fieldLines, bytesPerLine);
        const uint32_t row0 = f == 0 ? field1Row : 1 - field1Row;
        for (uint32_t line = 0; line < fieldLines; ++line)
            std::memcpy(&picture[(row0 + 2 * line) * static_cast<size_t>(bytesPerLine)],
                        &field[static_cast<size_t>(line) * bytesPerLine], bytesPerLine);
    }
    return picture;
}

// Pictures take fields 0 and 1 at 1440 bytes per line and keys take fields 2 and 3 at 720 bytes
// per line, the same fields makeClip writes.
std::vector<uint8_t> wovenPicture(uint32_t frame, uint32_t fieldLines) { return woven(frame, fieldLines, 2 * kWidth, 0); }
std::vector<uint8_t> wovenKey(uint32_t frame, uint32_t fieldLines) { return woven(frame, fieldLines, kWidth, 2); }

int32_t sampleValue(uint64_t sample, int channel) {
    // Computed in 64 bits, cut to 32 and read as signed, so values wrap; channel 1 is offset by
    // 1000003 so the two channels differ.
    return static_cast<int32_t>(static_cast<uint32_t>(sample * 4099u + static_cast<uint64_t>(channel) * 1000003u + 7u));
}

uint64_t firstSampleOf(uint32_t frame, uint32_t fieldLines) {
    // At 288 field lines every frame has 1920 samples. Otherwise whole groups of five frames add
    // 8008 each and the cadence supplies the rest: frame 7 starts at 8008 + 1601 + 1601 = 11210.
    if (fieldLines == 288) return static_cast<uint64_t>(frame) * 1920;
    uint64_t first = static_cast<uint64_t>(frame / 5) * 8008;
    for (uint32_t k = 0; k < frame % 5; ++k) first += kCadence525[k];
    return first;
}

GstClockTime frameTime(uint64_t frame, uint32_t fieldLines) {
    // Both scale results round down; at 240 field lines frame 1 starts at 33366666 ns.
    return fieldLines == 288 ? gst_util_uint64_scale(frame, GST_SECOND, 25)
                             : gst_util_uint64_scale(frame, GST_SECOND * 1001, 30000);
}

void makeClip(const std::string& path, const ClipSpec& spec) {
    uint32_t streams = OXMLIB_STREAMS_VIDEO;
    if (spec.key) streams |= OXMLIB_STREAMS_KEY;
    if (spec.sound) streams |= OXMLIB_STREAMS_AUDIO;
    ASSERT_TRUE(BuildOxmClip(path.c_str(), static_cast<int32_t>(spec.fieldLines), streams)) << OxmLib_LastError();
    OxmFile clip(path.c_str());
    for (uint32_t f = 0; f < spec.frames; ++f) {
        std::vector<uint8_t> v1 = fieldBytes(f, 0, spec.fieldLines, 2 * kWidth);
        std::vector<uint8_t> v2 = fieldBytes(f, 1, spec.fieldLines, 2 * kWidth);
        std::vector<uint8_t> k1 = fieldBytes(f, 2, spec.fieldLines, kWidth);
        std::vector<uint8_t> k2 = fieldBytes(f, 3, spec.fieldLines, kWidth);
        bool done[4] = {};
        // Null key fields are passed when the clip has no key stream.
        clip.WriteData(f, v1.data(), &done[0], v2.data(), &done[1], spec.key ? k1.data() : nullptr, &done[2],
                       spec.key ? k2.data() : nullptr, &done[3], nullptr, nullptr);
        ASSERT_TRUE(done[0] && done[1]) << OxmLib_LastError();
    }
    if (!spec.sound) return;
    // The sound for every frame is written in one call, starting at sample 0, as interleaved pairs
    // of 32-bit values.
    const uint64_t total = firstSampleOf(spec.frames, spec.fieldLines);
    std::vector<int32_t> samples(2 * total);
    for (uint64_t n = 0; n < total; ++n) {
        samples[2 * n] = sampleValue(n, 0);
        samples[2 * n + 1] = sampleValue(n, 1);
    }
    ASSERT_TRUE(clip.WriteAudioSamples_32(0, static_cast<uint32_t>(total), reinterpret_cast<unsigned char*>(samples.data())))
        << OxmLib_LastError();
}

std::vector<uint8_t> Stream::all() const {
    std::vector<uint8_t> bytes;
    for (const auto& b : buffers) bytes.insert(bytes.end(), b.begin(), b.end());
    return bytes;
}

std::string sinksFor(const std::string& element, const ClipSpec& spec) {
    // The queues have no limits and the appsinks do not sync to the clock, so draining one sink to
    // its end does not stall the others.
    const std::string q = " ! queue max-size-buffers=0 max-size-bytes=0 max-size-time=0 ! appsink sync=false name=";
    std::string d = element + " name=s s.video" + q + "v";
    if (spec.key) d += " s.key" + q + "k";
    if (spec.sound) d += " s.audio" + q + "a";
    return d;
}

Pipeline::Pipeline(const std::string& description) {
    initGst();
    GError* error = nullptr;
    // The parse error is reported as a test failure but does not stop the test.
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    EXPECT_EQ(error, nullptr) << description << ": " << (error ? error->message : "");
    if (error) g_error_free(error);
}

Pipeline::~Pipeline() {
    if (!pipeline_) return;
    // Brought down to NULL before the last reference is dropped.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
}

// Returns a new reference, which the caller must release.
GstElement* Pipeline::byName(const char* name) const { return gst_bin_get_by_name(GST_BIN(pipeline_), name); }

bool Pipeline::preroll() {
    // Returns true only if PAUSED is fully reached within the hang guard; a failed change or a
    // timeout gives false.
    if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return false;
    return gst_element_get_state(pipeline_, nullptr, nullptr, kHangGuard) == GST_STATE_CHANGE_SUCCESS;
}

bool Pipeline::seek(gdouble rate, GstFormat format, GstSeekFlags flags, gint64 start, gint64 stop) {
    // A negative stop means no stop. The wait afterwards lets a flushing seek finish prerolling
    // again.
    const bool sent = gst_element_seek(pipeline_, rate, format, flags, GST_SEEK_TYPE_SET, start,
                                       stop < 0 ? GST_SEEK_TYPE_NONE : GST_SEEK_TYPE_SET, stop);
    return sent && gst_element_get_state(pipeline_, nullptr, nullptr, kHangGuard) == GST_STATE_CHANGE_SUCCESS;
}

static void pullAll(GstElement* sink, Stream* stream, size_t count) {
    if (!sink) return;
    // A count of 0 pulls until no sample comes, at the end of the stream or on the timeout. Caps
    // are taken from the first sample only. A sink that does not exist is skipped.
    for (size_t n = 0; count == 0 || n < count; ++n) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kHangGuard);
        if (!sample) break;
        if (stream->caps.empty()) {
            gchar* text = gst_caps_to_string(gst_sample_get_caps(sample));
            stream->caps = text;
            g_free(text);
        }
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_READ);
        stream->buffers.emplace_back(map.data, map.data + map.size);
        stream->pts.push_back(GST_BUFFER_PTS(buffer));
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
    }
    // Releases the reference that byName gave.
    gst_object_unref(sink);
}

void Pipeline::collectMessages(Outcome* outcome, bool waitForEnd) {
    GstBus* bus = gst_element_get_bus(pipeline_);
    const auto types = static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING | GST_MESSAGE_EOS |
                                                   GST_MESSAGE_SEGMENT_DONE);
    for (;;) {
        // When waiting, it blocks up to the guard for each message and stops at an error, the end
        // of the stream or segment-done; otherwise it only drains what is already queued.
        GstMessage* message = waitForEnd ? gst_bus_timed_pop_filtered(bus, kHangGuard, types)
                                         : gst_bus_pop_filtered(bus, types);
        if (!message) break;
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_WARNING) {
            GError* error = nullptr;
            if (type == GST_MESSAGE_ERROR) gst_message_parse_error(message, &error, nullptr);
            else gst_message_parse_warning(message, &error, nullptr);
            // Every warning is kept, but only the first error.
            if (type == GST_MESSAGE_WARNING) outcome->warnings.push_back(error->message);
            else if (outcome->error.empty()) outcome->error = error->message;
            g_error_free(error);
        }
        if (type == GST_MESSAGE_SEGMENT_DONE) outcome->segmentDone = true;
        const bool end = type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS || type == GST_MESSAGE_SEGMENT_DONE;
        gst_message_unref(message);
        if (end && waitForEnd) break;
    }
    gst_object_unref(bus);
}

Outcome Pipeline::play(size_t segmentFrames) {
    Outcome outcome;
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    pullAll(byName("v"), &outcome.video, segmentFrames);
    // Segment mode pulls only the given number of video frames and ignores the key and sound
    // sinks.
    if (segmentFrames) {
        collectMessages(&outcome, true);
        // Segment-done is posted after the last frame went out: nothing more
        // may follow it.
        GstElement* sink = byName("v");
        // A timeout of 0 takes only a sample that is already waiting.
        GstSample* extra = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 0);
        EXPECT_EQ(extra, nullptr) << "a frame after the segment's end";
        if (extra) gst_sample_unref(extra);
        gst_object_unref(sink);
        return outcome;
    }
    pullAll(byName("k"), &outcome.key, 0);
    pullAll(byName("a"), &outcome.sound, 0);
    collectMessages(&outcome, true);
    // Picks up messages queued after the end message, such as late warnings.
    collectMessages(&outcome, false);
    return outcome;
}

Outcome Pipeline::runToEnd() {
    Outcome outcome;
    // No sink is pulled, so this suits pipelines that end in fakesink or oxmsink.
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    collectMessages(&outcome, true);
    collectMessages(&outcome, false);
    return outcome;
}

}  // namespace oxmgsttest
