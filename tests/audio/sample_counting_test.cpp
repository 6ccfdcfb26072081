// Sample counts and the sample-to-frame mapping of clip objects opened on
// clip files written byte by byte.
#include <gtest/gtest.h>

#include "temp_dir.h"

#include <functional>
#include <string>

#include "OxmFile.h"
#include "audio_test_clip.h"

namespace {

using oxmtest::kCadence525;

const char* const kNotFound = "Error finding sample number !";

class SampleCounting : public ::testing::Test {
protected:
    oxmtest::TempDir dir;
};

TEST_F(SampleCounting, CountsWholeCadencesAndTheFramesAfterThem) {
    const auto clip = oxmtest::writeAudioClip(dir, "seven.oxm", 7);
    OxmFile file(clip.path.c_str());
    EXPECT_EQ(file.GetNoSamples(), 11210u);
    EXPECT_EQ(file.GetNoSamples(0u), 1601u);
    EXPECT_EQ(file.GetNoSamples(5u), file.GetNoSamples(0u));
    EXPECT_EQ(file.GetNoSamples(3u), 1602u);
    EXPECT_EQ(file.GetNoSamples(1000003u), file.GetNoSamples(3u));

    uint32_t frame = 0, inFrame = 0, offset = 0;
    file.ComputeFrameNumber(static_cast<int64_t>(file.GetNoSamples()) - 1, frame, inFrame, offset);
    EXPECT_EQ(frame, 6u);
    EXPECT_EQ(inFrame, 1601u);
    EXPECT_EQ(offset, 1600u);
    file.ComputeFrameNumber(10000, frame, inFrame, offset);
    EXPECT_EQ(frame, 6u);
    EXPECT_EQ(offset, 391u);
}

TEST_F(SampleCounting, FollowsTheHeadersOfAShortClipUntilReopened) {
    const auto clip = oxmtest::writeAudioClip(dir, "two.oxm", 2, {1602, 1601});
    OxmFile file(clip.path.c_str());
    const uint32_t want[5] = {1602, 1601, 1601, 1602, 1602};
    for (uint32_t f = 0; f < 5; ++f) EXPECT_EQ(file.GetNoSamples(f), want[f]) << f;
    EXPECT_EQ(file.GetNoSamples(), 3203u);

    oxmtest::writeAudioClip(dir, "two.oxm", 7);
    EXPECT_EQ(file.GetNoSamples(2u), 1601u);
    OxmFile reopened(clip.path.c_str());
    EXPECT_EQ(reopened.GetNoSamples(2u), 1602u);
}

TEST_F(SampleCounting, AClipWithoutAudioHasNoSamples) {
    const std::string path = dir.file("key.oxm");
    oxmtest::ClipLayout layout;
    layout.descriptors = {oxmtest::keyField(240)};
    oxmtest::writeClip(path, layout, 3);
    OxmFile file(path.c_str());
    EXPECT_EQ(file.GetNoSamples(), 0u);
    EXPECT_EQ(file.GetNoSamples(2u), 0u);
    uint32_t frame = 0, inFrame = 0, offset = 0;
    EXPECT_EQ(oxmtest::messageRaisedBy([&] { file.ComputeFrameNumber(0, frame, inFrame, offset); }), kNotFound);
}

// Headers that were written (byteCount not 0) but hold no whole number of
// samples break the format: a cadence of no samples.
TEST_F(SampleCounting, ACadenceOfNoSamplesMapsNothing) {
    const auto clip = oxmtest::writeAudioClip(dir, "silent.oxm", 6, {0, 0, 0, 0, 0});
    oxmtest::storeByteCounts(clip, {4, 4, 4, 4, 4});
    OxmFile file(clip.path.c_str());
    EXPECT_EQ(file.GetNoSamples(), 0u);
    uint32_t frame = 0, inFrame = 0, offset = 0;
    EXPECT_EQ(oxmtest::messageRaisedBy([&] { file.ComputeFrameNumber(0, frame, inFrame, offset); }), kNotFound);
    EXPECT_EQ(oxmtest::messageRaisedBy([&] { file.ComputeFrameNumber(123456, frame, inFrame, offset); }), kNotFound);
}

TEST_F(SampleCounting, RefusesSampleNumbersNoFrameCanHold) {
    const auto clip = oxmtest::writeAudioClip(dir, "five.oxm", 5);
    OxmFile file(clip.path.c_str());
    uint32_t frame = 0, inFrame = 0, offset = 0;
    EXPECT_EQ(oxmtest::messageRaisedBy([&] { file.ComputeFrameNumber(-1, frame, inFrame, offset); }), kNotFound);
    EXPECT_EQ(oxmtest::messageRaisedBy([&] { file.ComputeFrameNumber(INT64_MIN, frame, inFrame, offset); }), kNotFound);
    // Past frame record 2^32 - 1 the frame number would wrap to the start.
    EXPECT_EQ(oxmtest::messageRaisedBy([&] { file.ComputeFrameNumber(INT64_MAX, frame, inFrame, offset); }), kNotFound);
}

// A header whose byteCount is -8 breaks the format: its place in the cadence
// (frames 0 and 5) holds no samples, and the sample numbers run on past it
// instead of through 2^32 - 1 samples no chunk holds.
TEST_F(SampleCounting, ABrokenHeaderGivesItsFramesNoSamples) {
    const auto clip = oxmtest::writeAudioClip(dir, "hostile.oxm", 6, {0xFFFFFFFFu, 1601, 1602, 1602, 1602});
    OxmFile file(clip.path.c_str());
    EXPECT_EQ(file.GetNoSamples(0u), 0u);
    EXPECT_EQ(file.GetNoSamples(5u), 0u);
    EXPECT_EQ(file.GetNoSamples(), uint64_t{1601} + 3 * 1602);

    uint32_t frame = 9, inFrame = 0, offset = 9;
    file.ComputeFrameNumber(0, frame, inFrame, offset);
    EXPECT_EQ(frame, 1u);
    EXPECT_EQ(offset, 0u);
    file.ComputeFrameNumber(1601, frame, inFrame, offset);
    EXPECT_EQ(frame, 2u);
    EXPECT_EQ(inFrame, 1602u);
    EXPECT_EQ(offset, 0u);
}

}  // namespace
