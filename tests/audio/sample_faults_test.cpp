// Short and failed transfers at the file seam: what was moved before the
// failure stays, and nothing after it is touched.
#include <gtest/gtest.h>

#include "OxmFile.h"
#include "audio_test_clip.h"
#include "fault_control.h"

namespace {

using oxm::platform::FaultPoint;
using oxmtest::AudioTestClip;
using oxmtest::GuardedBuffer;

class SampleFaults : public ::testing::Test {
protected:
    void TearDown() override { oxm::platform::disarmFaults(); }

    oxmtest::TempDir dir;
    AudioTestClip clip = oxmtest::writeAudioClip(dir, "clip.oxm", 6);
    std::vector<uint8_t> original = oxmtest::readWholeFile(clip.path);
};

// Samples 1000 of frame 2 to 400 of frame 4: runs of 602, 1602 and 401.
constexpr uint32_t kFirstRun = 602;
constexpr uint32_t kCount = 602 + 1602 + 401;

TEST_F(SampleFaults, AShortReadKeepsTheRunsBeforeIt) {
    OxmFile file(clip.path.c_str());
    const uint64_t first = clip.firstSampleOf(2) + 1000;
    GuardedBuffer wide(8 * kCount);
    oxm::platform::armFault(FaultPoint::Read, 1, 100);
    EXPECT_FALSE(file.ReadAudioSamples_32(static_cast<int64_t>(first), kCount, wide.data()));

    const std::vector<uint8_t> got = wide.contents();
    for (uint32_t i = 0; i < kFirstRun; ++i) {
        ASSERT_EQ(oxmtest::readI32(got, 8 * i), oxmtest::fileValue(original, clip, first + i, 0)) << i;
        ASSERT_EQ(oxmtest::readI32(got, 8 * i + 4), oxmtest::fileValue(original, clip, first + i, 1)) << i;
    }
    // The failed run brought its 100 bytes; the third run was never read.
    for (size_t at = 8 * kFirstRun + 100; at < got.size(); ++at) ASSERT_EQ(got[at], GuardedBuffer::kFill) << at;
    EXPECT_TRUE(wide.guardIntact());
}

TEST_F(SampleFaults, AFailedNarrowReadKeepsTheRunsBeforeIt) {
    OxmFile file(clip.path.c_str());
    const uint64_t first = clip.firstSampleOf(2) + 1000;
    GuardedBuffer narrow(4 * kCount);
    oxm::platform::armFault(FaultPoint::Read, 1);
    EXPECT_FALSE(file.ReadAudioSamples_16(static_cast<int64_t>(first), kCount, narrow.data()));

    const std::vector<int16_t> got = oxmtest::narrowValues(narrow.contents());
    for (uint32_t i = 0; i < kFirstRun; ++i) {
        ASSERT_EQ(got[2 * i], static_cast<int16_t>(oxmtest::fileValue(original, clip, first + i, 0) >> 16)) << i;
    }
    const std::vector<uint8_t> rest = narrow.contents();
    for (size_t at = 4 * kFirstRun; at < rest.size(); ++at) ASSERT_EQ(rest[at], GuardedBuffer::kFill) << at;
}

TEST_F(SampleFaults, AFailedFirstReadReadsNothing) {
    OxmFile file(clip.path.c_str());
    GuardedBuffer wide(8 * 10), narrow(4 * 10);
    oxm::platform::armFault(FaultPoint::Read, 0);
    EXPECT_FALSE(file.ReadAudioSamples_32(20, 10, wide.data()));
    oxm::platform::armFault(FaultPoint::Read, 0);
    EXPECT_FALSE(file.ReadAudioSamples_16(20, 10, narrow.data()));
    EXPECT_TRUE(wide.untouched());
    EXPECT_TRUE(narrow.untouched());
}

// Frames 6 to 8 of a six-frame clip, from frame 6's first sample: header 6,
// run 6, header 7, then run 7 comes up short after 40 bytes (5 samples).
struct ShortWrite {
    uint64_t first;
    uint32_t count;
    uint32_t kept;  // samples the file holds afterwards
};

ShortWrite shortWriteBeyondTheEnd(const AudioTestClip& clip) {
    return {clip.firstSampleOf(6), 1601 + 1601 + 1602, 1601 + 5};
}

// The 32-bit form has raised the count for the failing frame (7), not for
// frame 8; the 16-bit form leaves it alone.
TEST_F(SampleFaults, AShortWriteKeepsWhatWasWrittenBeforeIt) {
    const ShortWrite w = shortWriteBeyondTheEnd(clip);
    for (bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "16-bit" : "32-bit");
        oxmtest::writeWholeFile(clip.path, original);
        OxmFile file(clip.path.c_str());
        std::vector<int32_t> stored;
        oxm::platform::armFault(FaultPoint::Write, 3, 40);
        EXPECT_FALSE(oxmtest::writeTestValues(file, narrow, w.first, w.count, 9, &stored));
        oxm::platform::disarmFaults();
        EXPECT_EQ(file.GetNoFrames(), 8u);  // both widths count the frames they reached

        std::vector<uint8_t> want = original;
        oxmtest::applyWrite(want, clip, w.first, {stored.begin(), stored.begin() + 2 * w.kept});
        EXPECT_TRUE(oxmtest::readWholeFile(clip.path) == want);
    }
}

TEST_F(SampleFaults, AShortHeaderWriteStopsBeforeTheSamples) {
    const uint64_t first = clip.firstSampleOf(3);
    const std::vector<int32_t> values = oxmtest::wideTestValues(50, 2);
    OxmFile file(clip.path.c_str());
    oxm::platform::armFault(FaultPoint::Write, 0, 8);
    EXPECT_FALSE(file.WriteAudioSamples_32(static_cast<int64_t>(first), 50,
                                           reinterpret_cast<const unsigned char*>(values.data())));
    oxm::platform::disarmFaults();
    // Only the header's first 8 bytes (tag and byteCount, the same values
    // the fixture wrote) reached the file.
    EXPECT_TRUE(oxmtest::readWholeFile(clip.path) == original);
}

}  // namespace
