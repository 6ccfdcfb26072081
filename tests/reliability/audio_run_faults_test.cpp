// Faults walked through sample-accurate audio runs that cross four frames,
// in both widths: a read fills the caller's buffer exactly up to the failing
// transfer and no further; a write reports false, changes no byte that the
// whole run would not have changed, and leaves a clip that opens and reads.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "fault_walk.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;
using reliability::FaultCase;
using reliability::FaultPoint;

// Sample 1000 of frame 1 to sample 400 of frame 4 of the 525-line cadence.
constexpr int64_t kFirst = 1601 + 1000;
constexpr uint32_t kCount = (1601 + 1601 + 1602 + 1602 + 400) - static_cast<uint32_t>(kFirst);
constexpr int64_t kShortBytes = 12;  // shorter than a chunk header, and not whole samples

struct Width {
    const char* name;
    uint32_t bytesPerSample;
    bool (OxmFile::*read)(int64_t, uint32_t, unsigned char*);
    bool (OxmFile::*write)(int64_t, uint32_t, const unsigned char*);
};

const Width kWidths[] = {
    {"32-bit", 8, &OxmFile::ReadAudioSamples_32, &OxmFile::WriteAudioSamples_32},
    {"16-bit", 4, &OxmFile::ReadAudioSamples_16, &OxmFile::WriteAudioSamples_16},
};

class AudioRunFaults : public ::testing::TestWithParam<FaultCase> {
protected:
    AudioRunFaults() { layout.descriptors = {videoField(240), audioStream()}; }

    void freshClip() {
        writeClip(path, layout, 6);
        original = readWholeFile(path);
        clip.reset(new OxmFile(path.c_str()));
        result = false;
    }

    // Where sample `s` of the run's first frame onwards lies in the file.
    size_t samplePosition(int64_t s) const {
        static const uint32_t cadence[5] = {1601, 1601, 1602, 1602, 1602};
        uint32_t frame = 0;
        while (s >= cadence[frame % 5]) s -= cadence[frame++ % 5];
        return layout.dataStart + static_cast<size_t>(frame) * layout.recordSize() + layout.chunkOffset(1) + 16 +
               8 * static_cast<size_t>(s);
    }

    // The run as a caller's buffer of `width` receives it from `file`.
    std::vector<uint8_t> runFrom(const std::vector<uint8_t>& file, const Width& width) const {
        std::vector<uint8_t> run;
        for (uint32_t i = 0; i < kCount; ++i) {
            const uint8_t* at = file.data() + samplePosition(kFirst + i);
            if (width.bytesPerSample == 8) {
                run.insert(run.end(), at, at + 8);
            } else {  // the upper half of each channel value
                run.insert(run.end(), {at[2], at[3], at[6], at[7]});
            }
        }
        return run;
    }

    TempDir dir;
    std::string path = dir.file("clip.oxm");
    ClipLayout layout;
    std::vector<uint8_t> original;
    std::unique_ptr<OxmFile> clip;
    bool result = false;
};

TEST_P(AudioRunFaults, AReadFillsTheBufferExactlyUpToTheFailure) {
    const FaultCase fault = GetParam();
    for (const Width& width : kWidths) {
        SCOPED_TRACE(width.name);
        std::unique_ptr<AlignedBuffer> buffer;
        reliability::WalkSteps steps;
        steps.setUp = [&] {
            freshClip();
            buffer.reset(new AlignedBuffer(kCount * width.bytesPerSample));
        };
        steps.run = [&] { result = ((*clip).*width.read)(kFirst, kCount, buffer->data); };
        steps.check = [&](int64_t hit) {
            const bool takesIt = fault.point == FaultPoint::Read;
            EXPECT_EQ(result, !(hit >= 0 && takesIt));
            EXPECT_TRUE(reliability::guardIntact(*buffer));
            const std::vector<uint8_t> want = runFrom(original, width);
            // What arrived is the start of the run; nothing after it was touched.
            size_t same = 0;
            while (same < want.size() && buffer->data[same] == want[same]) ++same;
            if (result) {
                EXPECT_EQ(same, want.size());
            }
            for (size_t i = same; i < want.size(); ++i) ASSERT_EQ(buffer->data[i], 0xEE) << "byte " << i;
            EXPECT_TRUE(readWholeFile(path) == original);
            clip.reset();
        };
        // One position and one read for each of the four frames.
        const bool perFrame = fault.point == FaultPoint::Read;
        EXPECT_EQ(reliability::walkFault(fault, steps), perFrame ? 4u : 0u);
    }
}

TEST_P(AudioRunFaults, AWriteChangesNothingTheRunWouldNotAndLeavesTheClipReadable) {
    const FaultCase fault = GetParam();
    for (const Width& width : kWidths) {
        SCOPED_TRACE(width.name);
        std::vector<uint8_t> samples(kCount * width.bytesPerSample);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 7 + 3);
        std::vector<uint8_t> whole;  // the file after the run written without a fault
        reliability::WalkSteps steps;
        steps.setUp = [&] { freshClip(); };
        steps.run = [&] { result = ((*clip).*width.write)(kFirst, kCount, samples.data()); };
        steps.check = [&](int64_t hit) {
            // The size query after the run (to keep the last record whole)
            // fails the call too, with every sample already written.
            const bool takesIt = fault.point == FaultPoint::Write || fault.point == FaultPoint::Size;
            EXPECT_EQ(result, !(hit >= 0 && takesIt));
            clip.reset();
            const std::vector<uint8_t> now = readWholeFile(path);
            if (whole.empty()) {
                // The clean run wrote exactly the caller's samples, in the file's form.
                whole = now;
                const std::vector<uint8_t> back = runFrom(whole, width);
                EXPECT_TRUE(back == samples);
            }
            ASSERT_EQ(now.size(), original.size());
            for (size_t i = 0; i < now.size(); ++i) {
                ASSERT_TRUE(now[i] == original[i] || now[i] == whole[i]) << "byte " << i << " was damaged";
            }
            // However the write ended, the clip opens and its audio reads.
            OxmFile again(path.c_str());
            EXPECT_EQ(again.GetNoFrames(), 6u);
            std::vector<uint8_t> back(8 * kCount);
            EXPECT_TRUE(again.ReadAudioSamples_32(kFirst, kCount, back.data()));
        };
        // Frames 2 to 4 start at their first sample and get their header
        // written anew: a position and a write for each header and each run.
        // Then one size query, to keep the last record reached whole.
        const uint32_t calls = fault.point == FaultPoint::Write ? 7u : fault.point == FaultPoint::Size ? 1u : 0u;
        EXPECT_EQ(reliability::walkFault(fault, steps), calls);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFault, AudioRunFaults, ::testing::ValuesIn(reliability::everyFault(kShortBytes)),
                         reliability::CaseName());

}  // namespace
