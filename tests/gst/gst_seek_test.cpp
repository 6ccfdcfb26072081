// Seeking in a playing clip: in the middle of a frame (accurately and to
// the frame's start), a segment with its end, the last frame, back to 0,
// and in frames; each checked by timestamps and bytes.
#include <cstring>
#include <memory>

#include <OxmFile.h>
#include <gtest/gtest.h>

#include "gst_test_support.h"
#include "temp_dir.h"

using namespace oxmgsttest;

namespace {

constexpr uint32_t kLines = 240;  // 30000/1001: frame times are not whole milliseconds
constexpr uint32_t kFrames = 6;

// Each test gets a fresh six-frame clip with sound at 240 field lines and an already prerolled
// pipeline; the parameter chooses oxmdemux (true) or oxmsrc.
class Seek : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        path_ = dir_.file("seek.oxm");
        spec_.fieldLines = kLines;
        spec_.sound = true;
        spec_.frames = kFrames;
        makeClip(path_, spec_);
        const std::string element = GetParam() ? "filesrc location=" + path_ + " ! oxmdemux" : "oxmsrc location=" + path_;
        pipeline_ = std::make_unique<Pipeline>(sinksFor(element, spec_));
        // The seeks below are sent to this paused, prerolled pipeline.
        ASSERT_TRUE(pipeline_->preroll());
    }

    // Frames first to end - 1 must arrive in order, each with its own timestamp and bytes.
    void expectFramesFrom(const Outcome& out, uint32_t first, uint32_t end) {
        ASSERT_EQ(out.video.buffers.size(), end - first);
        for (uint32_t f = first; f < end; ++f) {
            EXPECT_EQ(out.video.pts[f - first], frameTime(f, kLines)) << "frame " << f;
            EXPECT_TRUE(out.video.buffers[f - first] == wovenPicture(f, kLines)) << "frame " << f;
        }
    }

    // Returns channel 0 of the first sample pair; at(0) throws if no sound arrived.
    static int32_t firstSampleValue(const Stream& sound) {
        int32_t v;
        std::memcpy(&v, sound.buffers.at(0).data(), 4);
        return v;
    }

    oxmtest::TempDir dir_;
    std::string path_;
    ClipSpec spec_;
    std::unique_ptr<Pipeline> pipeline_;
};

TEST_P(Seek, AccurateIntoTheMiddleOfAFrame) {
    // Frame 2 starts at 66733333 ns, so the seek lands at 76733333 ns.
    const GstClockTime at = frameTime(2, kLines) + 10 * GST_MSECOND;
    ASSERT_TRUE(pipeline_->seek(1.0, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                static_cast<gint64>(at), -1));
    const Outcome out = pipeline_->play();
    ASSERT_EQ(out.error, "");
    // The picture showing at that time, then the rest.
    expectFramesFrom(out, 2, kFrames);
    // The sound starts at the very sample.
    const uint64_t sample = gst_util_uint64_scale(at, 48000, GST_SECOND);
    ASSERT_FALSE(out.sound.buffers.empty());
    EXPECT_EQ(firstSampleValue(out.sound), sampleValue(sample, 0));
    EXPECT_EQ(out.sound.all().size(), (firstSampleOf(kFrames, kLines) - sample) * 8);
}

TEST_P(Seek, KeyUnitSnapsToTheFramesStart) {
    // Frame 3 starts at exactly 100100000 ns, while its first sample, 4804, falls at 100083333 ns.
    const GstClockTime at = frameTime(3, kLines) + 5 * GST_MSECOND;
    ASSERT_TRUE(pipeline_->seek(1.0, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                                static_cast<gint64>(at), -1));
    const Outcome out = pipeline_->play();
    expectFramesFrom(out, 3, kFrames);
    // The segment starts with the frame; the frame's sound starts less than a
    // sample before it, so it is stamped with the segment's start.
    EXPECT_EQ(out.sound.pts.at(0), frameTime(3, kLines));
    EXPECT_EQ(firstSampleValue(out.sound), sampleValue(firstSampleOf(3, kLines), 0));
}

TEST_P(Seek, ASegmentEndsWithSegmentDoneAfterItsLastFrame) {
    ASSERT_TRUE(pipeline_->seek(1.0, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_SEGMENT),
                                static_cast<gint64>(frameTime(1, kLines)), static_cast<gint64>(frameTime(3, kLines))));
    // Pulls only two frames, 1 and 2, then waits for segment-done and checks that nothing follows.
    const Outcome out = pipeline_->play(2);
    EXPECT_TRUE(out.segmentDone);
    expectFramesFrom(out, 1, 3);
}

TEST_P(Seek, TheLastFrameThenBackToTheStart) {
    ASSERT_TRUE(pipeline_->seek(1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, static_cast<gint64>(frameTime(kFrames - 1, kLines)), -1));
    Outcome out = pipeline_->play();
    expectFramesFrom(out, kFrames - 1, kFrames);

    // After the end of the stream the pipeline is paused again before the second seek.
    ASSERT_TRUE(pipeline_->preroll());
    ASSERT_TRUE(pipeline_->seek(1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 0, -1));
    out = pipeline_->play();
    expectFramesFrom(out, 0, kFrames);
    // After seeking to 0, the sound must be all 9609 samples in order.
    EXPECT_TRUE(out.sound.all() == [] {
        std::vector<uint8_t> all;
        for (uint64_t n = 0; n < firstSampleOf(kFrames, kLines); ++n)
            for (int c = 0; c < 2; ++c) {
                const int32_t v = sampleValue(n, c);
                all.insert(all.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4);
            }
        return all;
    }());
}

TEST_P(Seek, InFrames) {
    // In the default format the position is a frame number.
    ASSERT_TRUE(pipeline_->seek(1.0, GST_FORMAT_DEFAULT, GST_SEEK_FLAG_FLUSH, 4, -1));
    expectFramesFrom(pipeline_->play(), 4, kFrames);
}

TEST_P(Seek, PastTheEndGivesNoFrameAndEnds) {
    // Frame 9 lies past the six-frame clip.
    ASSERT_TRUE(pipeline_->seek(1.0, GST_FORMAT_DEFAULT, GST_SEEK_FLAG_FLUSH, kFrames + 3, -1));
    const Outcome out = pipeline_->play();
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.video.buffers.empty());
}

INSTANTIATE_TEST_SUITE_P(Players, Seek, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "demux" : "src"); });

}  // namespace
