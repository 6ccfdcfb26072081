// Sample-accurate reads and writes, checked against the clip file's bytes
// read directly from disk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "OxmFile.h"
#include "audio_test_clip.h"

namespace {

using oxmtest::AudioTestClip;
using oxmtest::GuardedBuffer;

// Checks sample-accurate reads and writes of a clip object against the clip's own bytes on disk,
// and names each checked span by its first sample number and count. Each test opens an OxmFile on
// a clip the fixture wrote and transfers samples through the 32-bit or 16-bit calls. It then
// compares the buffer, or the rewritten file, with values taken straight from the saved bytes
// through the test clip's layout helpers. Guarded buffers show any byte written outside the span,
// and the saved copy of the file shows any stray change to it.
struct Span {
    const char* what;
    uint64_t first;
    uint32_t count;
};

class SampleTransfer : public ::testing::Test {
protected:
    oxmtest::TempDir dir;
    // Twelve frames cover the five-frame cadence twice with two frames left over; the bytes are
    // saved before any test changes the file.
    AudioTestClip clip = oxmtest::writeAudioClip(dir, "clip.oxm", 12);
    std::vector<uint8_t> original = oxmtest::readWholeFile(clip.path);
};

TEST_F(SampleTransfer, ReadsExactlyTheSamplesInTheFile) {
    const Span spans[] = {
        {"inside one frame", 500, 100},
        {"frame 4 into frame 5", 8000, 16},
        {"several frames from the middle of one", 1601 * 2 + 3, 1602 * 3 + 40},
        {"one whole frame", clip.firstSampleOf(7), 1602},
        {"the whole clip", 0, static_cast<uint32_t>(clip.firstSampleOf(12))},
        {"the last sample", clip.firstSampleOf(12) - 1, 1},
    };
    OxmFile file(clip.path.c_str());
    for (const Span& span : spans) {
        SCOPED_TRACE(span.what);
        // Two channels per sample: the 32-bit form moves 8 bytes per sample and the 16-bit form
        // moves 4.
        GuardedBuffer wide(8 * size_t{span.count});
        GuardedBuffer narrow(4 * size_t{span.count});
        ASSERT_TRUE(file.ReadAudioSamples_32(static_cast<int64_t>(span.first), span.count, wide.data()));
        ASSERT_TRUE(file.ReadAudioSamples_16(static_cast<int64_t>(span.first), span.count, narrow.data()));
        EXPECT_TRUE(wide.guardIntact());
        EXPECT_TRUE(narrow.guardIntact());
        const std::vector<int32_t> got32 = oxmtest::wideValues(wide.contents());
        const std::vector<int16_t> got16 = oxmtest::narrowValues(narrow.contents());
        for (uint32_t i = 0; i < span.count; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                const int32_t want = oxmtest::fileValue(original, clip, span.first + i, ch);
                ASSERT_EQ(got32[2 * i + ch], want) << "sample " << span.first + i << " channel " << ch;
                // The narrow value is the stored word's top 16 bits; the shift goes through
                // uint32_t so the cast keeps just those bits.
                ASSERT_EQ(got16[2 * i + ch], static_cast<int16_t>(static_cast<uint32_t>(want) >> 16))
                    << "sample " << span.first + i << " channel " << ch;
            }
        }
    }
}

// Frame 4 starts at sample 1601+1601+1602+1602 = 6406 and holds 1602 samples, so sample 8000 is
// its offset 1594.
TEST_F(SampleTransfer, ARunAcrossFrame4And5SplitsAtTheCadence) {
    OxmFile file(clip.path.c_str());
    GuardedBuffer wide(16 * 8);
    ASSERT_TRUE(file.ReadAudioSamples_32(8000, 16, wide.data()));
    const std::vector<int32_t> got = oxmtest::wideValues(wide.contents());
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t frame = i < 8 ? 4 : 5;
        // Eight samples (offsets 1594 to 1601) end frame 4, and the other eight are offsets 0 to 7
        // of frame 5.
        const uint32_t offset = i < 8 ? 1594 + i : i - 8;
        // A sample's bytes sit after the chunk's 16-byte header, 8 bytes per sample, with the
        // second channel 4 bytes after the first.
        const uint64_t at = clip.chunkStart(frame) + 16 + 8 * offset;
        EXPECT_EQ(got[2 * i], oxmtest::readI32(original, at)) << i;
        EXPECT_EQ(got[2 * i + 1], oxmtest::readI32(original, at + 4)) << i;
    }
}

TEST_F(SampleTransfer, NarrowReadsKeepTheUpperHalf) {
    // The pairs show truncation, not rounding: 0x12348000 gives 0x1234, -0x12348000 (0xEDCB8000)
    // gives -0x1235, and 65535 gives 0.
    const int32_t stored[] = {3 * 65536 + 4, 65535, -1, -65536, INT32_MAX, INT32_MIN, 0x12348000, -0x12348000};
    const int16_t want[] = {3, 0, -1, -1, 32767, -32768, 0x1234, -0x1235};
    // Samples 0 and 1 are the last two of frame 5, and 2 and 3 open frame 6.
    const uint64_t first = clip.firstSampleOf(6) - 2;  // across a frame boundary
    std::vector<uint8_t> patched = original;
    for (size_t i = 0; i < 8; ++i) {
        // Entry i goes to sample i / 2 and to channel i % 2, the second channel 4 bytes in.
        oxmtest::putI32(patched, clip.samplePosition(first + i / 2) + 4 * (i % 2), stored[i]);
    }
    oxmtest::writeWholeFile(clip.path, patched);

    OxmFile file(clip.path.c_str());
    GuardedBuffer narrow(4 * 4);
    ASSERT_TRUE(file.ReadAudioSamples_16(static_cast<int64_t>(first), 4, narrow.data()));
    const std::vector<int16_t> got = oxmtest::narrowValues(narrow.contents());
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << stored[i];
}

// Names a write span as a frame, an offset in that frame, and a sample count.
struct WriteCase {
    const char* what;
    uint32_t firstFrame;
    uint32_t offset;
    uint32_t count;
};

// Headers of frames 5 and on are spoiled first (the first five fix the
// cadence), so that a header rewrite, or its absence, shows in the bytes.
TEST_F(SampleTransfer, WritesTouchOnlyTheirSamplesAndTheHeadersOfFramesTheyStart) {
    const WriteCase cases[] = {
        {"inside a frame: header kept", 8, 10, 11},
        {"from a frame's first sample: header rewritten", 8, 0, 5},
        {"from the middle of frame 6 into frame 10", 6, 700, 1601 - 700 + 1602 * 3 + 900},
        {"the whole last frame", 11, 0, 1601},
    };
    // Overwrites the 16 header bytes at the start of every chunk from frame 5 to the last.
    std::vector<uint8_t> spoiled = original;
    for (uint32_t f = 5; f < clip.frames; ++f) {
        std::memcpy(spoiled.data() + clip.chunkStart(f), "XXXX\x4d\0\0\0\xef\xbe\xad\xde\x01\x02\x03\x04", 16);
    }
    for (const WriteCase& c : cases) {
        for (bool narrow : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (narrow ? ", 16-bit" : ", 32-bit"));
            oxmtest::writeWholeFile(clip.path, spoiled);
            const uint64_t first = clip.firstSampleOf(c.firstFrame) + c.offset;
            std::vector<uint8_t> want = spoiled;
            bool ok = false;
            {
                // The file object is destroyed at the end of this block, before the bytes on disk
                // are compared.
                OxmFile file(clip.path.c_str());
                std::vector<int32_t> stored;
                ok = oxmtest::writeTestValues(file, narrow, first, c.count, c.offset, &stored);
                // Builds the expected bytes from the same stored values the write used.
                oxmtest::applyWrite(want, clip, first, stored);
            }
            EXPECT_TRUE(ok);
            EXPECT_TRUE(oxmtest::readWholeFile(clip.path) == want);
        }
    }
}

// Starts at offset 1000 of frame 4, so the 1500 samples cross into frame 5.
TEST_F(SampleTransfer, NarrowWritesReadBackUnchangedAndWidenedByHalfAWord) {
    const uint64_t first = clip.firstSampleOf(4) + 1000;
    const uint32_t count = 1500;
    const std::vector<int16_t> values = oxmtest::narrowTestValues(count, 3);
    OxmFile file(clip.path.c_str());
    ASSERT_TRUE(file.WriteAudioSamples_16(static_cast<int64_t>(first), count,
                                          reinterpret_cast<const unsigned char*>(values.data())));
    GuardedBuffer narrow(4 * size_t{count});
    std::vector<int32_t> wide;
    ASSERT_TRUE(file.ReadAudioSamples_16(static_cast<int64_t>(first), count, narrow.data()));
    // Reads the same span back through the 32-bit form.
    ASSERT_TRUE(oxmtest::readAsStored(file, false, first, count, &wide));
    EXPECT_EQ(oxmtest::narrowValues(narrow.contents()), values);
    EXPECT_EQ(wide, oxmtest::widened(values));
}

TEST_F(SampleTransfer, ACountOfZeroTransfersNothing) {
    OxmFile file(clip.path.c_str());
    // Count 0 succeeds even at sample 2^40, far past the clip, and leaves the frame count and file
    // as they were.
    for (int64_t first : {int64_t{0}, int64_t{777}, int64_t{1} << 40}) {
        GuardedBuffer buffer(0);
        EXPECT_TRUE(file.ReadAudioSamples_32(first, 0, buffer.data()));
        EXPECT_TRUE(file.ReadAudioSamples_16(first, 0, buffer.data()));
        EXPECT_TRUE(file.WriteAudioSamples_32(first, 0, buffer.data()));
        EXPECT_TRUE(file.WriteAudioSamples_16(first, 0, buffer.data()));
        EXPECT_TRUE(buffer.untouched());
    }
    EXPECT_EQ(file.GetNoFrames(), 12u);
    EXPECT_TRUE(oxmtest::readWholeFile(clip.path) == original);
}

TEST_F(SampleTransfer, RefusesSpansThatCannotBeAddressed) {
    // Sample 2^63 becomes INT64_MIN once cast to int64_t. The third span's last sample, INT64_MAX
    // - 1 + 2, passes INT64_MAX.
    const Span spans[] = {
        {"a negative first sample", static_cast<uint64_t>(-1), 1},
        {"the first sample with its top bit set, as the flat calls pass it", uint64_t{1} << 63, 4},
        {"a last sample past the largest sample number", static_cast<uint64_t>(INT64_MAX) - 1, 3},
    };
    OxmFile file(clip.path.c_str());
    for (const Span& span : spans) {
        SCOPED_TRACE(span.what);
        GuardedBuffer buffer(8 * size_t{span.count});
        const auto first = static_cast<int64_t>(span.first);
        EXPECT_FALSE(file.ReadAudioSamples_32(first, span.count, buffer.data()));
        EXPECT_FALSE(file.ReadAudioSamples_16(first, span.count, buffer.data()));
        EXPECT_FALSE(file.WriteAudioSamples_32(first, span.count, buffer.data()));
        EXPECT_FALSE(file.WriteAudioSamples_16(first, span.count, buffer.data()));
        // A refused span writes no byte of the buffer, reads or writes no sample, and leaves the
        // frame count and file unchanged.
        EXPECT_TRUE(buffer.untouched());
    }
    EXPECT_EQ(file.GetNoFrames(), 12u);
    EXPECT_TRUE(oxmtest::readWholeFile(clip.path) == original);
}

TEST_F(SampleTransfer, ReadingPastTheEndKeepsWhatCameBeforeIt) {
    OxmFile file(clip.path.c_str());
    // Only 10 of the 20 samples exist.
    const uint64_t first = clip.firstSampleOf(12) - 10;
    GuardedBuffer wide(8 * 20);
    EXPECT_FALSE(file.ReadAudioSamples_32(static_cast<int64_t>(first), 20, wide.data()));
    EXPECT_TRUE(wide.guardIntact());
    const std::vector<int32_t> got = oxmtest::wideValues(wide.contents());
    // The call returns false, yet the 10 samples before the end are still delivered.
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(got[2 * i], oxmtest::fileValue(original, clip, first + i, 0)) << i;
}

// Frame 7 lies two records beyond the last record (5) of a six-frame clip.
// Both widths count the records they reach, as the file then holds them.
TEST_F(SampleTransfer, WritesBeyondTheLastRecordRaiseTheCountForBothWidths) {
    const AudioTestClip shortClip = oxmtest::writeAudioClip(dir, "six.oxm", 6);
    const std::vector<uint8_t> six = oxmtest::readWholeFile(shortClip.path);
    // The span lies wholly inside frame 7, so frame 6 gets no samples from this write.
    const uint64_t first = shortClip.firstSampleOf(7) + 3;
    const uint32_t count = 20;
    for (bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "16-bit" : "32-bit");
        oxmtest::writeWholeFile(shortClip.path, six);
        OxmFile file(shortClip.path.c_str());
        ASSERT_EQ(file.GetNoFrames(), 6u);
        std::vector<int32_t> stored, got;
        ASSERT_TRUE(oxmtest::writeTestValues(file, narrow, first, count, 1, &stored));
        // Records 0 to 7 exist after the write, so the count becomes 8 and the sample total is the
        // first sample of frame 8.
        const uint32_t frames = 8;
        EXPECT_EQ(file.GetNoFrames(), frames);
        EXPECT_EQ(file.GetNoSamples(), shortClip.firstSampleOf(frames));
        ASSERT_TRUE(oxmtest::readAsStored(file, narrow, first, count, &got));
        EXPECT_EQ(got, stored);
        std::vector<uint8_t> want = six;
        oxmtest::applyWrite(want, shortClip, first, stored);
        EXPECT_TRUE(oxmtest::readWholeFile(shortClip.path) == want);
    }
}

TEST_F(SampleTransfer, AClipWithoutAudioRefusesAllFour) {
    const std::string path = dir.file("key.oxm");
    oxmtest::ClipLayout layout;
    layout.descriptors = {oxmtest::keyField(240)};
    oxmtest::writeClip(path, layout, 2);
    const std::vector<uint8_t> before = oxmtest::readWholeFile(path);
    OxmFile file(path.c_str());
    // Unlike a clip with audio, even count 0 is refused here.
    for (uint32_t count : {0u, 10u}) {
        GuardedBuffer buffer(8 * size_t{count});
        EXPECT_FALSE(file.ReadAudioSamples_32(0, count, buffer.data())) << count;
        EXPECT_FALSE(file.ReadAudioSamples_16(0, count, buffer.data())) << count;
        EXPECT_FALSE(file.WriteAudioSamples_32(0, count, buffer.data())) << count;
        EXPECT_FALSE(file.WriteAudioSamples_16(0, count, buffer.data())) << count;
        EXPECT_TRUE(buffer.untouched());
    }
    EXPECT_EQ(file.GetNoFrames(), 2u);
    EXPECT_TRUE(oxmtest::readWholeFile(path) == before);
}

// A null buffer for samples that must move: false, nothing moved, and the
// file and the frame count as they were. A count of 0 needs no buffer.
TEST_F(SampleTransfer, ANullBufferMovesNothing) {
    const AudioTestClip clip = oxmtest::writeAudioClip(dir, "nulls.oxm", 3);
    const std::vector<uint8_t> before = oxmtest::readWholeFile(clip.path);
    OxmFile file(clip.path.c_str());
    // Sample 0 of frame 5, past the three frames the clip holds.
    const int64_t beyond = static_cast<int64_t>(clip.firstSampleOf(5));  // a write here would raise the count
    for (int64_t first : {int64_t{0}, int64_t{1000}, beyond}) {
        SCOPED_TRACE(first);
        EXPECT_FALSE(file.ReadAudioSamples_32(first, 10, nullptr));
        EXPECT_FALSE(file.ReadAudioSamples_16(first, 10, nullptr));
        EXPECT_FALSE(file.WriteAudioSamples_32(first, 10, nullptr));
        EXPECT_FALSE(file.WriteAudioSamples_16(first, 10, nullptr));
        // No samples move, so a null buffer is accepted.
        EXPECT_TRUE(file.WriteAudioSamples_16(first, 0, nullptr));
    }
    EXPECT_EQ(file.GetNoFrames(), 3u);
    EXPECT_TRUE(oxmtest::readWholeFile(clip.path) == before);
}

TEST_F(SampleTransfer, SamplesNoFrameHoldsRaiseTheMappingError) {
    const AudioTestClip silent = oxmtest::writeAudioClip(dir, "silent.oxm", 5, {0, 0, 0, 0, 0});
    oxmtest::storeByteCounts(silent, {4, 4, 4, 4, 4});  // no whole number of samples: broken, so none
    OxmFile file(silent.path.c_str());
    GuardedBuffer buffer(8);
    // Count 0 returns true before any sample is mapped, so the mapping error is not raised.
    EXPECT_TRUE(file.ReadAudioSamples_32(0, 0, buffer.data()));
    try {
        // The mapping error comes out as a thrown C string, not as a false return.
        file.ReadAudioSamples_32(0, 1, buffer.data());
        ADD_FAILURE() << "nothing raised";
    } catch (const char* message) {
        EXPECT_STREQ(message, "Error finding sample number !");
    }
    EXPECT_TRUE(buffer.untouched());
}

// A 625-line clip (its key fields fix the rate) whose audio chunks of 13824
// bytes hold 1726 samples, and whose headers are not laid yet: the cadence
// gives each frame 1920 samples, more than the chunk holds. Runs past sample
// 1725 of a frame would land on the next record's bytes and are refused.
TEST_F(SampleTransfer, RunsPastTheEndOfTheChunkAreRefused) {
    oxmtest::ClipLayout layout;
    layout.descriptors = {oxmtest::keyField(288), oxmtest::audioStream(13824)};
    layout.useChunkSum = false;
    // The frame record holds the key field, the audio chunk and 1024 bytes more, so later records
    // follow.
    layout.frameRecordSize = oxmtest::kKey288 + 13824 + 1024;
    const AudioTestClip crowded = oxmtest::writeAudioClip(dir, "crowded.oxm", 6, {0, 0, 0, 0, 0}, layout);
    const std::vector<uint8_t> bytes = oxmtest::readWholeFile(crowded.path);
    OxmFile file(crowded.path.c_str());
    // The count comes from the 625-line cadence, not from the chunk's byte count.
    ASSERT_EQ(file.GetNoSamples(0u), 1920u);
    for (bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "16-bit" : "32-bit");
        std::vector<int32_t> got, stored;
        // Offsets 1700 to 1725 end at the chunk's last whole sample (16 + 1726 × 8 = 13824 bytes).
        ASSERT_TRUE(oxmtest::readAsStored(file, narrow, 1920 + 1700, 26, &got));
        // A narrow read returns only the top half, so the expected word keeps its upper 16 bits.
        EXPECT_EQ(got[0], oxmtest::readI32(bytes, crowded.chunkStart(1) + 16 + 8 * 1700) & (narrow ? ~0xFFFF : ~0));
        // A 27th sample would be offset 1726, past the chunk.
        EXPECT_FALSE(oxmtest::readAsStored(file, narrow, 1920 + 1700, 27, &got));
        EXPECT_FALSE(oxmtest::writeTestValues(file, narrow, 1920 + 1700, 40, 4, &stored));
        // Offsets 1900 to 1919 of frame 0 already lie past sample 1725.
        EXPECT_FALSE(oxmtest::writeTestValues(file, narrow, 1900, 40, 4, &stored));
    }
    // None of the refused writes changed the file.
    EXPECT_TRUE(oxmtest::readWholeFile(crowded.path) == bytes);
}

// The transfers map samples through the virtual mapping. One that disagrees
// with the sample counts must not make a run longer than the caller's count.
class InconsistentClip : public OxmFile {
public:
    using OxmFile::OxmFile;
    // Sample 100 maps to offset 0 of a 1601-sample frame 0, so a run from there spans 1601
    // samples; every other sample maps to frame 2.
    void ComputeFrameNumber(int64_t sample, uint32_t& frame, uint32_t& samplesInFrame, uint32_t& offset) override {
        frame = sample == 100 ? 0 : 2;
        samplesInFrame = 1601;
        offset = 0;
    }
};

// A run that long cannot fit a count of 3, so all four calls return false before any buffer byte
// or file byte changes.
TEST_F(SampleTransfer, AMappingThatOverrunsTheCountIsRefused) {
    InconsistentClip file(clip.path.c_str());
    GuardedBuffer wide(8 * 3), narrow(4 * 3);
    EXPECT_FALSE(file.ReadAudioSamples_32(100, 3, wide.data()));
    EXPECT_FALSE(file.ReadAudioSamples_16(100, 3, narrow.data()));
    EXPECT_FALSE(file.WriteAudioSamples_32(100, 3, wide.data()));
    EXPECT_FALSE(file.WriteAudioSamples_16(100, 3, narrow.data()));
    EXPECT_TRUE(wide.untouched());
    EXPECT_TRUE(narrow.untouched());
    EXPECT_TRUE(oxmtest::readWholeFile(clip.path) == original);
}

}  // namespace
