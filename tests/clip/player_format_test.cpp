// The format a player reads off a clip or still, and where each frame's sound
// starts, for each standard: against clips laid out byte by byte.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../still/bmp_writer.h"
#include "OxmFile.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;

// One standard under test: the descriptors writeClip lays out, the per-frame sound cadence it
// writes into the clip's headers, and the whole structure both format calls must return byte for
// byte.
struct FormatCase {
    const char* name;
    std::vector<Descriptor> descriptors;
    std::vector<uint32_t> cadence;
    OxmClipFormat expected;  // frames and samples for a clip of 7 frames
};

// Starts from a zeroed structure, so padding and unset fields are zero for the memcmp checks. With
// sound, it sets 2 channels at 48000 Hz and 32 bits; without, all three are zero. Frames is fixed
// at 7 to match the seven frames each case writes.
OxmClipFormat format(uint32_t width, uint32_t lines, OXMLIB_FIELD_ORDER order, uint32_t rateNum, uint32_t rateDen,
                     uint32_t aspectNum, uint32_t aspectDen, uint32_t hasKey, bool sound, uint64_t samples) {
    OxmClipFormat f{};
    f.size = sizeof f;
    f.width = width;
    f.frameLines = lines;
    f.fieldOrder = order;
    f.rateNum = rateNum;
    f.rateDen = rateDen;
    f.aspectNum = aspectNum;
    f.aspectDen = aspectDen;
    f.hasKey = hasKey;
    f.audioChannels = sound ? 2 : 0;
    f.audioSampleRate = sound ? 48000 : 0;
    f.audioBits = sound ? 32 : 0;
    f.frames = 7;
    f.samples = samples;
    return f;
}

// Five frames hold 1601+1601+1602+1602+1602 = 8008 samples. Frames 5 and 6 wrap to 1601 and 1601,
// so seven frames give the 8008 + 1601 + 1601 that f480 expects.
const std::vector<uint32_t> k525 = {1601, 1601, 1602, 1602, 1602};
// One entry: every frame holds 1920 samples, so seven frames give 7 * 1920 = 13440.
const std::vector<uint32_t> k625 = {1920};

const FormatCase kFormatCases[] = {
    {"f576", {videoField(288), videoField(288), audioStream(kAudio625)}, k625,
     format(720, 576, OXMLIB_FIELD_ORDER_TOP_FIRST, 25, 1, 12, 11, 0, true, 7 * 1920)},
    {"f480", {videoField(240), videoField(240), keyField(240), keyField(240), audioStream(kAudio525)}, k525,
     format(720, 480, OXMLIB_FIELD_ORDER_TOP_FIRST, 30000, 1001, 10, 11, 1, true, 8008 + 1601 + 1601)},
    {"f486", {videoField(243), videoField(243)}, k525,
     format(720, 486, OXMLIB_FIELD_ORDER_BOTTOM_FIRST, 30000, 1001, 10, 11, 0, false, 0)},
    // Sound alone: no picture, the standard from the sound chunks.
    {"sound625", {audioStream(kAudio625)}, k625, format(0, 0, OXMLIB_FIELD_ORDER_TOP_FIRST, 25, 1, 12, 11, 0, true, 7 * 1920)},
};

// Every byte except size is 0xAB. A field the call forgets to write, or padding it leaves, then
// differs from the zeroed expected value. Size has to be valid, because the refusals test shows
// that a wrong size is turned away.
OxmClipFormat scribbled() {
    OxmClipFormat f;
    std::memset(&f, 0xAB, sizeof f);
    f.size = sizeof f;
    return f;
}

class ClipFormats : public ::testing::TestWithParam<FormatCase> {
protected:
    TempDir dir;
    std::string path = dir.file("take.oxm");
};

TEST_P(ClipFormats, AreTheStandardsAndBothWaysAgree) {
    const FormatCase& c = GetParam();
    ClipLayout fixture;
    fixture.descriptors = c.descriptors;
    writeClip(path, fixture, 7, c.cadence);

    OxmFile clip(path.c_str());
    OxmClipFormat got = scribbled();
    ASSERT_TRUE(OxmFile_GetFormat(clip, &got)) << OxmLib_LastError();
    // memcmp also compares padding, and alone it says nothing about which field differs, so the
    // message spells out every field.
    EXPECT_EQ(std::memcmp(&got, &c.expected, sizeof got), 0)
        << "width " << got.width << " lines " << got.frameLines << " order " << got.fieldOrder << " rate "
        << got.rateNum << "/" << got.rateDen << " aspect " << got.aspectNum << "/" << got.aspectDen << " key "
        << got.hasKey << " sound " << got.audioChannels << "/" << got.audioSampleRate << "/" << got.audioBits
        << " frames " << got.frames << " samples " << got.samples;
    // The path-based call must produce exactly the bytes the object method gave, starting from the
    // same scribbled value.
    OxmClipFormat byName = scribbled();
    ASSERT_TRUE(GetOxmFormat(path.c_str(), &byName)) << OxmLib_LastError();
    EXPECT_EQ(std::memcmp(&byName, &got, sizeof got), 0) << "the object and the flat call differ";
    CloseOxmFile(path.c_str());
}

// Each case's name becomes its test's suffix, e.g.
// Standards/ClipFormats.AreTheStandardsAndBothWaysAgree/f576.
INSTANTIATE_TEST_SUITE_P(Standards, ClipFormats, ::testing::ValuesIn(kFormatCases),
                         [](const ::testing::TestParamInfo<FormatCase>& i) { return std::string(i.param.name); });

TEST(StillFormat, IsOneProgressiveFrameOfSquarePixelsAtItsOwnSize) {
    TempDir dir;
    const std::string path = dir.file("still.bmp");
    stilltest::BmpFields bmp;
    // 6 pixels of 3 bytes make 18 bytes per line. paddedLines receives the three lines of 0x40,
    // 0x80 and 0xC0.
    bmp.width = 6;
    bmp.height = 3;
    bmp.bits = 24;
    bmp.pixels = stilltest::paddedLines({std::vector<uint8_t>(18, 0x40), std::vector<uint8_t>(18, 0x80),
                                         std::vector<uint8_t>(18, 0xC0)});
    writeWholeFile(path, stilltest::bmpFile(bmp));
    OxmClipFormat got = scribbled();
    ASSERT_TRUE(GetOxmFormat(path.c_str(), &got)) << OxmLib_LastError();
    // No key and no sound, so those fields must stay zero. Only size, dimensions, order, the 1/1
    // rate and aspect, and one frame are set.
    OxmClipFormat expected{};
    expected.size = sizeof expected;
    expected.width = 6;
    expected.frameLines = 3;
    expected.fieldOrder = OXMLIB_FIELD_ORDER_PROGRESSIVE;
    expected.rateNum = expected.rateDen = expected.aspectNum = expected.aspectDen = 1;
    expected.frames = 1;
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
    CloseOxmFile(path.c_str());
}

TEST(FormatRefusals, MoveNothing) {
    TempDir dir;
    const std::string path = dir.file("take.oxm");
    ClipLayout fixture;
    fixture.descriptors = {videoField(288), videoField(288)};
    writeClip(path, fixture, 1);
    OxmFile clip(path.c_str());

    EXPECT_FALSE(OxmFile_GetFormat(clip, nullptr));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
    OxmClipFormat small = scribbled();
    // A size 8 bytes short is refused by both calls with OXMLIB_ERROR_ARGUMENT, and not one byte
    // of the structure may change.
    small.size = sizeof small - 8;
    const OxmClipFormat before = small;
    EXPECT_FALSE(OxmFile_GetFormat(clip, &small));
    EXPECT_FALSE(GetOxmFormat(path.c_str(), &small));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
    EXPECT_EQ(std::memcmp(&small, &before, sizeof small), 0);

    const std::string text = dir.file("notes.txt");
    writeWholeFile(text, std::vector<uint8_t>(64, 'x'));
    OxmClipFormat none = scribbled();
    const OxmClipFormat untouched = none;
    // A 64-byte text file and a missing name both fail. Only the second call's code, NOT_FOUND, is
    // checked, and neither call may write into none.
    EXPECT_FALSE(GetOxmFormat(text.c_str(), &none));
    EXPECT_FALSE(GetOxmFormat(dir.file("missing.oxm").c_str(), &none));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_NOT_FOUND);
    EXPECT_EQ(std::memcmp(&none, &untouched, sizeof none), 0);

    // A longer structure of a later caller keeps its size and its tail.
    struct Longer {
        OxmClipFormat format;
        uint64_t tail;
    } longer;
    // Size names the whole larger structure. The call must succeed, leave size as given, write
    // nothing into tail (still all 0xCD), and still fill the known fields: two 288-line fields
    // give 576 frame lines.
    std::memset(&longer, 0xCD, sizeof longer);
    longer.format.size = sizeof longer;
    ASSERT_TRUE(OxmFile_GetFormat(clip, &longer.format));
    EXPECT_EQ(longer.format.size, sizeof longer);
    EXPECT_EQ(longer.tail, 0xCDCDCDCDCDCDCDCDull);
    EXPECT_EQ(longer.format.frameLines, 576u);
}

// Where each frame's sound starts: the sum of the cadence before it, read
// off the clip's own headers (here not the cadence a new clip gets).
TEST(FirstSampleOfFrame, SumsTheCadenceUpToTheTotal) {
    TempDir dir;
    const std::string path = dir.file("take.oxm");
    ClipLayout fixture;
    fixture.descriptors = {videoField(240), videoField(240), audioStream(kAudio525)};
    const std::vector<uint32_t> cadence = {1602, 1601, 1602, 1601, 1602};
    writeClip(path, fixture, 7, cadence);
    OxmFile clip(path.c_str());

    // Runs to frame 7, one past the last frame, whose start is the clip's total. Frame 1 starts at
    // 1602, frame 2 at 3203, and frame 7 at 1602+1601+1602+1601+1602+1602+1601 = 11211.
    uint64_t expected = 0;
    for (uint32_t frame = 0; frame <= 7; ++frame) {
        uint64_t sample = 12345;
        ASSERT_TRUE(OxmFile_FirstSampleOfFrame(clip, frame, &sample)) << frame;
        EXPECT_EQ(sample, expected) << frame;
        expected += cadence[frame % 5];
    }
    uint64_t total = 0;
    ASSERT_TRUE(OxmFile_FirstSampleOfFrame(clip, 7, &total));
    EXPECT_EQ(total, clip.GetNoSamples());

    // Frame 8 is past that end: it fails with OXMLIB_ERROR_END and leaves the output at 99. A null
    // output fails with ARGUMENT instead.
    uint64_t untouched = 99;
    EXPECT_FALSE(OxmFile_FirstSampleOfFrame(clip, 8, &untouched));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_END);
    EXPECT_EQ(untouched, 99u);
    EXPECT_FALSE(OxmFile_FirstSampleOfFrame(clip, 0, nullptr));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);

    const std::string silent = dir.file("silent.oxm");
    fixture.descriptors = {videoField(240), videoField(240)};
    writeClip(silent, fixture, 2);
    OxmFile noSound(silent.c_str());
    // A clip with no sound chunks refuses with ARGUMENT and writes nothing, just like a null
    // output.
    EXPECT_FALSE(OxmFile_FirstSampleOfFrame(noSound, 0, &untouched));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
    EXPECT_EQ(untouched, 99u);
}

}  // namespace
