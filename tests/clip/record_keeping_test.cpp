// A recorder's clip keeps every frame it wrote: fields and sound written by
// separate calls, a sound run that ends inside a frame, and sound laid into a
// clip whose fields were recorded (and the clip closed) first. Each is
// checked after the clip is opened anew, byte by byte and sample by sample.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;

struct Standard {
    const char* name;
    int32_t lines;  // as BuildOxmFile takes them: a frame's lines
    uint32_t fieldBytes;
    std::vector<uint32_t> cadence;
};

const Standard kStandards[] = {
    {"525", 480, kVideo240, {1601, 1601, 1602, 1602, 1602}},
    {"625", 576, kVideo288, {1920, 1920, 1920, 1920, 1920}},
};

constexpr uint32_t kFrames = 7;

uint64_t samplesBefore(const Standard& s, uint32_t frames) {
    uint64_t n = 0;
    for (uint32_t f = 0; f < frames; ++f) n += s.cadence[f % 5];
    return n;
}

uint8_t fieldByte(uint32_t frame, uint32_t field, size_t i) { return uint8_t(frame * 31 + field * 7 + i * 13); }
int16_t soundValue(uint64_t sample, int channel) { return int16_t(sample * 3 + channel * 1000 - 20000); }

void writeFields(OxmFile& clip, const Standard& s, uint32_t frames) {
    std::vector<uint8_t> f1(s.fieldBytes), f2(s.fieldBytes);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        for (size_t i = 0; i < s.fieldBytes; ++i) {
            f1[i] = fieldByte(frame, 1, i);
            f2[i] = fieldByte(frame, 2, i);
        }
        bool d1 = false, d2 = false;
        clip.WriteData(frame, f1.data(), &d1, f2.data(), &d2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(d1 && d2) << "frame " << frame << ": " << OxmLib_LastError();
    }
}

void writeSound(OxmFile& clip, uint64_t first, uint64_t count) {
    std::vector<int16_t> values(2 * count);
    for (uint64_t i = 0; i < count; ++i) {
        values[2 * i] = soundValue(first + i, 0);
        values[2 * i + 1] = soundValue(first + i, 1);
    }
    ASSERT_TRUE(clip.WriteAudioSamples_16(static_cast<int64_t>(first), static_cast<uint32_t>(count),
                                          reinterpret_cast<const unsigned char*>(values.data())))
        << OxmLib_LastError();
}

void expectFields(OxmFile& clip, const Standard& s, uint32_t frames) {
    std::vector<uint8_t> f1(s.fieldBytes), f2(s.fieldBytes);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        bool d1 = false, d2 = false;
        clip.ReadData(frame, f1.data(), &d1, f2.data(), &d2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(d1 && d2) << "frame " << frame;
        for (size_t i = 0; i < s.fieldBytes; ++i) {
            ASSERT_EQ(f1[i], fieldByte(frame, 1, i)) << "frame " << frame << " byte " << i;
            ASSERT_EQ(f2[i], fieldByte(frame, 2, i)) << "frame " << frame << " byte " << i;
        }
    }
}

void expectSound(OxmFile& clip, uint64_t first, uint64_t count) {
    std::vector<int16_t> values(2 * count, 0x7777);
    ASSERT_TRUE(clip.ReadAudioSamples_16(static_cast<int64_t>(first), static_cast<uint32_t>(count),
                                         reinterpret_cast<unsigned char*>(values.data())))
        << OxmLib_LastError();
    for (uint64_t i = 0; i < count; ++i) {
        ASSERT_EQ(values[2 * i], soundValue(first + i, 0)) << "sample " << first + i;
        ASSERT_EQ(values[2 * i + 1], soundValue(first + i, 1)) << "sample " << first + i;
    }
}

class RecordKeeping : public ::testing::TestWithParam<Standard> {
protected:
    void SetUp() override {
        ASSERT_TRUE(BuildOxmFile(path.c_str(), 720, GetParam().lines, true, false, true));
    }
    TempDir dir;
    std::string path = dir.file("take.oxm");
};

TEST_P(RecordKeeping, FieldsThenOneSoundRunKeepEveryFrame) {
    const Standard& s = GetParam();
    {
        OxmFile clip(path.c_str());
        writeFields(clip, s, kFrames);
        writeSound(clip, 0, samplesBefore(s, kFrames));
    }
    OxmFile clip(path.c_str());
    EXPECT_EQ(clip.GetNoFrames(), kFrames);
    EXPECT_EQ(clip.GetNoSamples(), samplesBefore(s, kFrames));
    expectFields(clip, s, kFrames);
    expectSound(clip, 0, samplesBefore(s, kFrames));
}

// The fields alone are recorded and the clip closed: its audio headers were
// never written. It reopens with its rate's cadence and takes its sound late.
TEST_P(RecordKeeping, FieldsAloneThenLateSoundAfterReopening) {
    const Standard& s = GetParam();
    {
        OxmFile clip(path.c_str());
        writeFields(clip, s, kFrames);
    }
    {
        OxmFile clip(path.c_str());
        EXPECT_EQ(clip.GetNoFrames(), kFrames);
        for (uint32_t f = 0; f < 5; ++f) EXPECT_EQ(clip.GetNoSamples(f), s.cadence[f]) << "frame " << f;
        writeSound(clip, 0, samplesBefore(s, kFrames));
    }
    OxmFile clip(path.c_str());
    EXPECT_EQ(clip.GetNoFrames(), kFrames);
    expectFields(clip, s, kFrames);
    expectSound(clip, 0, samplesBefore(s, kFrames));
}

// Sound alone, ending 100 samples into the last frame: that frame counts.
TEST_P(RecordKeeping, ASoundRunEndingInsideAFrameKeepsThatFrame) {
    const Standard& s = GetParam();
    const uint64_t count = samplesBefore(s, kFrames - 1) + 100;
    {
        OxmFile clip(path.c_str());
        writeSound(clip, 0, count);
    }
    OxmFile clip(path.c_str());
    EXPECT_EQ(clip.GetNoFrames(), kFrames);
    expectSound(clip, 0, count);
    // Nothing of the rest of that record was written: the file holds zeros.
    std::vector<int16_t> rest(2 * 10, 0x7777);
    ASSERT_TRUE(clip.ReadAudioSamples_16(static_cast<int64_t>(count), 10, reinterpret_cast<unsigned char*>(rest.data())));
    for (int16_t v : rest) EXPECT_EQ(v, 0);
}

INSTANTIATE_TEST_SUITE_P(Standards, RecordKeeping, ::testing::ValuesIn(kStandards),
                         [](const ::testing::TestParamInfo<Standard>& info) {
                             return std::string("lines") + info.param.name;
                         });

}  // namespace
