// Clips made through the library's frame and sample calls (not the ones the
// plugin uses), the frames they must play as (woven here, independently of
// the plugin and the library), and pipelines run to their end with every
// buffer, caps and bus message kept.
#ifndef OXM_TESTS_GST_TEST_SUPPORT_H
#define OXM_TESTS_GST_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include <gst/gst.h>

namespace oxmgsttest {

// Sets the plugin folder and the scratch registry, once.
void initGst();

struct ClipSpec {
    uint32_t fieldLines = 288;  // 240, 243 or 288
    bool key = false;
    bool sound = false;
    uint32_t frames = 3;
};

// A clip whose every byte tells where it is: frame, field and position.
void makeClip(const std::string& path, const ClipSpec& spec);

// The bytes each stream of the clip made above must play as.
uint32_t frameLines(uint32_t fieldLines);
bool bottomFirst(uint32_t fieldLines);
std::vector<uint8_t> fieldBytes(uint32_t frame, int field, uint32_t fieldLines, uint32_t bytesPerLine);
std::vector<uint8_t> wovenPicture(uint32_t frame, uint32_t fieldLines);
std::vector<uint8_t> wovenKey(uint32_t frame, uint32_t fieldLines);
int32_t sampleValue(uint64_t sample, int channel);
// The first sample of each frame: 1920 a frame at 25 frames a second, the
// 1601, 1601, 1602, 1602, 1602 cadence at 30000/1001.
uint64_t firstSampleOf(uint32_t frame, uint32_t fieldLines);

struct Stream {
    std::string caps;
    std::vector<std::vector<uint8_t>> buffers;
    std::vector<GstClockTime> pts;
    std::vector<uint8_t> all() const;  // the buffers one after another
};

struct Outcome {
    Stream video, key, sound;
    std::vector<std::string> warnings;
    std::string error;  // the first error's message, or ""
    bool segmentDone = false;
};

// A pipeline whose appsinks are named v, k and a.
class Pipeline {
public:
    explicit Pipeline(const std::string& description);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    GstElement* get() const { return pipeline_; }
    GstElement* byName(const char* name) const;
    // To PAUSED and prerolled; false when the state change failed.
    bool preroll();
    bool seek(gdouble rate, GstFormat format, GstSeekFlags flags, gint64 start, gint64 stop);
    // PLAYING, then every buffer until EOS (or `count` buffers on the video
    // sink, then the segment-done message), and the bus messages so far.
    Outcome play(size_t segmentFrames = 0);
    // The error or EOS that ends a run without sinks to pull from.
    Outcome runToEnd();

private:
    void collectMessages(Outcome* outcome, bool waitForEnd);
    GstElement* pipeline_ = nullptr;
};

// "queue ! appsink" pieces for the source's pads.
std::string sinksFor(const std::string& element, const ClipSpec& spec);

GstClockTime frameTime(uint64_t frame, uint32_t fieldLines);

}  // namespace oxmgsttest

#endif
