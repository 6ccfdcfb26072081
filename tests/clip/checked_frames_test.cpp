// Frames moved with their sizes checked: woven pictures and keys at any
// stride and address, sound as bare samples, against clips laid out byte by
// byte; every refused buffer refused before a byte moves.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../still/bmp_writer.h"
#include "OxmFile.h"
#include "clip_fixture.h"
#include "frame_buffers_fixture.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;

// Caller memory is prefilled with this value so that any byte the library writes outside its place
// shows up.
constexpr uint8_t kUntouched = 0xEE;
// Every clip laid out by writeClip here holds three frames.
constexpr uint32_t kFrames = 3;
// The 525-line sample cadence, shared by the 480- and 486-line standards.
const std::vector<uint32_t> k525 = {1601, 1601, 1602, 1602, 1602};

// Describes one television standard: lines per field, sound chunk size, field order and sample
// cadence.
struct Standard {
    const char* name;
    uint32_t fieldLines;
    uint32_t audioChunk;
    // When set, a woven frame's first row comes from field 2 rather than field 1.
    bool topLineInField2;  // 486-line frames
    std::vector<uint32_t> cadence;
};

// Only the 486-line standard puts its top row in field 2.
const Standard kStandards[] = {
    {"f576", 288, kAudio625, false, {1920}},
    {"f480", 240, kAudio525, false, k525},
    {"f486", 243, kAudio525, true, k525},
};

// A caller's memory: `bytes` at an odd address, with untouched bytes around.
struct Memory {
    // Storage is 64 bytes longer than asked, all set to kUntouched, so guard bytes lie on both
    // sides of the usable span.
    explicit Memory(size_t bytes) : storage(bytes + 64, kUntouched), size(bytes) {}
    // Three bytes in gives an odd address with three guard bytes before it and 61 after the asked
    // size.
    uint8_t* data() { return storage.data() + 3; }
    std::vector<uint8_t> storage;
    size_t size;
};

// Descriptors in role order: video 1, video 2, key 1, key 2, sound.
ClipLayout fullClip(const Standard& s) {
    // Two 1440-byte video fields, two 720-byte key fields and one sound stream, matching role
    // indices 0 to 4.
    ClipLayout layout;
    layout.descriptors = {videoField(s.fieldLines), videoField(s.fieldLines), keyField(s.fieldLines),
                          keyField(s.fieldLines), audioStream(s.audioChunk)};
    return layout;
}

// The field (0 or 1) and its line that a woven row shows.
void fieldLineOfRow(const Standard& s, uint32_t row, uint32_t* field, uint32_t* line) {
    const bool topRow = row % 2 == 0;
    *field = (topRow != s.topLineInField2) ? 0 : 1;
    *line = row / 2;
}

// Each test below runs once per entry of kStandards.
class CheckedFrames : public ::testing::TestWithParam<Standard> {
protected:
    TempDir dir;
    std::string path = dir.file("take.oxm");
};

TEST_P(CheckedFrames, ReadWovenRowsWhereTheFieldOrderPutsThemAndBareSamples) {
    const Standard& s = GetParam();
    const ClipLayout fixture = fullClip(s);
    writeClip(path, fixture, kFrames, s.cadence);
    // A woven frame has both fields' lines, and frame 1 is read so the sound must start after
    // frame 0's samples.
    const uint32_t rows = 2 * s.fieldLines, frame = 1;
    // Each stride leaves 36 or 5 spare bytes after a row, which the read must not touch.
    const uint64_t stride = 1440 + 36, keyStride = 720 + 5;
    // The sound room exceeds any frame's eight bytes a sample by 40 bytes, so a byte past the
    // frame's samples can be checked.
    Memory picture(stride * rows), key(keyStride * rows), sound(8 * 1920 + 40);

    OxmFile clip(path.c_str());
    OxmFrameBuffers b = wovenFrame(picture.data(), stride);
    withSound(withKey(b, key.data(), keyStride), sound.data(), sound.size);
    ASSERT_TRUE(OxmFile_ReadFrame(clip, frame, &b)) << OxmLib_LastError();
    // Done bits are 1 << role, so 31 means all five roles arrived.
    EXPECT_EQ(b.done, 31u);

    for (uint32_t row = 0; row < rows; ++row) {
        uint32_t field = 0, line = 0;
        fieldLineOfRow(s, row, &field, &line);
        // Every 97th picture byte and 89th key byte is sampled. The key rows of field f come from
        // role 2 + f.
        for (uint32_t x = 0; x < 1440; x += 97) {
            ASSERT_EQ(picture.data()[row * stride + x], pictureByte(frame, field, line * 1440 + x))
                << "row " << row << " byte " << x;
        }
        for (uint32_t x = 0; x < 720; x += 89) {
            ASSERT_EQ(key.data()[row * keyStride + x], pictureByte(frame, 2 + field, line * 720 + x))
                << "key row " << row << " byte " << x;
        }
        // The stride's gap between rows is the caller's.
        ASSERT_EQ(picture.data()[row * stride + 1440], kUntouched) << row;
        ASSERT_EQ(key.data()[row * keyStride + 720], kUntouched) << row;
    }
    // storage[2] is the byte just before data(), so nothing was written ahead of the picture.
    EXPECT_EQ(picture.storage[2], kUntouched);

    const uint32_t samples = s.cadence[frame % s.cadence.size()];
    EXPECT_EQ(b.sampleCount, samples);
    // Frame 0 holds cadence[0] samples, so frame 1's first sample has that index.
    const uint64_t first = s.cadence[0];
    for (uint32_t i = 0; i < samples; ++i) {
        int32_t v[2];
        // Samples come out bare: two 32-bit values per eight bytes, with no chunk header in front.
        std::memcpy(v, sound.data() + 8 * i, 8);
        ASSERT_EQ(v[0], sampleValue(first + i, 0)) << i;
        ASSERT_EQ(v[1], sampleValue(first + i, 1)) << i;
    }
    // Only the frame's own samples are written, not the whole buffer.
    EXPECT_EQ(sound.data()[8 * samples], kUntouched) << "more than the frame's samples";
}

TEST_P(CheckedFrames, WriteWovenPicturesAndSamplesAsTheFieldsAndChunksAClipHolds) {
    const Standard& s = GetParam();
    // The field count alone picks the standard, as in BuildOxmClip's own tests.
    ASSERT_TRUE(BuildOxmClip(path.c_str(), static_cast<int32_t>(s.fieldLines),
                             OXMLIB_STREAMS_VIDEO | OXMLIB_STREAMS_KEY | OXMLIB_STREAMS_AUDIO));
    const uint32_t rows = 2 * s.fieldLines, frame = 2;
    // A stride twice the row width and a key stride one past it put the data at varied offsets.
    const uint64_t stride = 1440 * 2, keyStride = 720 + 1;
    Memory picture(stride * rows), key(keyStride * rows), sound(8 * 1920);
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t x = 0; x < 1440; ++x) picture.data()[row * stride + x] = static_cast<uint8_t>(row * 3 + x);
        for (uint32_t x = 0; x < 720; ++x) key.data()[row * keyStride + x] = static_cast<uint8_t>(row * 5 + x);
    }
    OxmFile clip(path.c_str());
    // The frame's own sample count sizes the sound to be written.
    const uint32_t samples = clip.GetNoSamples(frame);
    for (uint32_t i = 0; i < 2 * samples; ++i) {
        // Multiplying by an odd constant modulo 2^32 maps distinct indices to distinct values, so
        // a shifted or repeated sample is caught.
        const int32_t v = static_cast<int32_t>(i * 2654435761u);
        std::memcpy(sound.data() + 4 * i, &v, 4);
    }
    OxmFrameBuffers b = wovenFrame(picture.data(), stride);
    // The room and the count say exactly the frame's sample count, which a write requires (see the
    // cadence refusals below).
    withSound(withKey(b, key.data(), keyStride), sound.data(), 8ull * samples, samples);
    ASSERT_TRUE(OxmFile_WriteFrame(clip, frame, &b)) << OxmLib_LastError();
    EXPECT_EQ(b.done, 31u);

    // The fields as plain ReadData returns them.
    OxmClipLayout layout{};
    layout.size = sizeof layout;
    ASSERT_TRUE(OxmFile_GetLayout(clip, &layout));
    std::vector<std::vector<uint8_t>> chunks(5);
    bool done[5] = {};
    for (int r = 0; r < 5; ++r) chunks[r].resize(layout.streams[r].chunkBytes);
    clip.ReadData(frame, chunks[0].data(), &done[0], chunks[1].data(), &done[1], chunks[2].data(), &done[2],
                  chunks[3].data(), &done[3], chunks[4].data(), &done[4]);
    for (bool d : done) ASSERT_TRUE(d);
    for (uint32_t row = 0; row < rows; ++row) {
        uint32_t field = 0, line = 0;
        fieldLineOfRow(s, row, &field, &line);
        // Each woven row must land at line * 1440 in its field's chunk, and its key row at line *
        // 720 in the matching key chunk.
        ASSERT_EQ(std::memcmp(chunks[field].data() + line * 1440, picture.data() + row * stride, 1440), 0) << row;
        ASSERT_EQ(std::memcmp(chunks[2 + field].data() + line * 720, key.data() + row * keyStride, 720), 0) << row;
    }
    // The chunk's header is built: the tag, the byte count, two zero words.
    EXPECT_EQ(std::memcmp(chunks[4].data(), "AS48", 4), 0);
    EXPECT_EQ(readU32(chunks[4], 4), samples * 8);
    EXPECT_EQ(readU32(chunks[4], 8), 0u);
    EXPECT_EQ(readU32(chunks[4], 12), 0u);
    // The caller's bare samples follow the 16-byte header unchanged.
    EXPECT_EQ(std::memcmp(chunks[4].data() + 16, sound.data(), 8ull * samples), 0);

    // And read back woven, whole.
    Memory again(stride * rows);
    // Only the picture is asked for this time, so done is 3: roles 0 and 1.
    OxmFrameBuffers r = wovenFrame(again.data(), stride);
    ASSERT_TRUE(OxmFile_ReadFrame(clip, frame, &r)) << OxmLib_LastError();
    EXPECT_EQ(r.done, 3u);
    for (uint32_t row = 0; row < rows; ++row) {
        ASSERT_EQ(std::memcmp(again.data() + row * stride, picture.data() + row * stride, 1440), 0) << row;
    }
}

TEST_P(CheckedFrames, ReadFieldsAsTheyAreAndByNameAlike) {
    const Standard& s = GetParam();
    writeClip(path, fullClip(s), kFrames, s.cadence);
    OxmClipLayout layout{};
    layout.size = sizeof layout;
    ASSERT_TRUE(GetOxmLayout(path.c_str(), &layout));
    // One extra byte lets the field start at an odd address.
    std::vector<uint8_t> field2(layout.streams[1].chunkBytes + 1, kUntouched);
    std::vector<uint8_t> key1(layout.streams[2].chunkBytes, kUntouched);
    OxmFrameBuffers b{};
    b.size = sizeof b;
    b.field[1] = field2.data() + 1;
    b.fieldBytes[1] = layout.streams[1].chunkBytes;
    b.field[2] = key1.data();
    b.fieldBytes[2] = key1.size();
    ASSERT_TRUE(ReadOxmFrame(path.c_str(), 0, &b)) << OxmLib_LastError();
    // Only roles 1 and 2 were given buffers, so only bits 2 and 4 are set.
    EXPECT_EQ(b.done, 2u | 4u);
    for (uint32_t i = 0; i < layout.streams[1].chunkBytes; i += 1001) {
        ASSERT_EQ(field2[1 + i], pictureByte(0, 1, i)) << i;
    }
    for (uint32_t i = 0; i < layout.streams[2].chunkBytes; i += 1001) ASSERT_EQ(key1[i], pictureByte(0, 2, i)) << i;
    // Past the end of the clip nothing is done and the call says so.
    EXPECT_FALSE(ReadOxmFrame(path.c_str(), kFrames, &b));
    EXPECT_EQ(b.done, 0u);
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_END);
    // Ends the path-based calls' use of this clip.
    CloseOxmFile(path.c_str());
}

// Each instance is named after its standard.
INSTANTIATE_TEST_SUITE_P(Standards, CheckedFrames, ::testing::ValuesIn(kStandards),
                         [](const ::testing::TestParamInfo<Standard>& i) { return std::string(i.param.name); });

// Each wrong buffer is refused before anything moves: a read leaves every
// buffer as it was, a write leaves the file as it was.
struct Refusal {
    const char* name;
    // Turns a valid buffer set into a wrong one, given the frame's sample count.
    void (*spoil)(OxmFrameBuffers& b, uint32_t cadence);
    bool reading;  // also refused for a read (else only for a write)
};

// The cases: 207359 is one byte under a 288 * 720 = 207360 key field. Strides 1439 and 719 are one
// under a row. A field is given beside a woven picture that already covers it. Sound room is one
// byte under 8 * 1920. The structure is declared four bytes short. A stride of UINT64_MAX / 100
// times 575 rows overflows 64 bits. Sample counts off the cadence count as wrong only when
// writing.
const Refusal kRefusals[] = {
    {"fieldTooSmall", [](OxmFrameBuffers& b, uint32_t) { b.fieldBytes[2] = 207359; }, true},
    {"strideTooShort", [](OxmFrameBuffers& b, uint32_t) { b.pictureStride = 1439; }, true},
    {"keyStrideTooShort", [](OxmFrameBuffers& b, uint32_t) {
         // The woven key takes key field 1's memory, which has room for all 576 rows, and the
         // field is cleared, so the stride is the only fault.
         b.keyPicture = b.field[2]; b.field[2] = nullptr; b.keyPictureStride = 719; }, true},
    {"fieldBesideItsPicture", [](OxmFrameBuffers& b, uint32_t) { b.field[1] = b.field[2]; b.fieldBytes[1] = 1 << 20; }, true},
    {"keyFieldBesideItsPicture", [](OxmFrameBuffers& b, uint32_t) {
         // A woven key is given while key field 1 still has its buffer.
         b.keyPicture = b.picture; b.keyPictureStride = b.pictureStride; }, true},
    {"soundRoomTooSmall", [](OxmFrameBuffers& b, uint32_t c) { b.samplesBytes = 8ull * c - 1; }, true},
    {"structureTooShort", [](OxmFrameBuffers& b, uint32_t) { b.size = sizeof b - 4; }, true},
    {"strideBeyondMemory", [](OxmFrameBuffers& b, uint32_t) { b.pictureStride = UINT64_MAX / 100; }, true},
    {"fewerSamplesThanTheCadence", [](OxmFrameBuffers& b, uint32_t c) { b.sampleCount = c - 1; }, false},
    {"moreSamplesThanTheCadence", [](OxmFrameBuffers& b, uint32_t c) {
         // The room grows with the count, so only the count is wrong.
         b.sampleCount = c + 1; b.samplesBytes = 8ull * (c + 1); }, false},
};

class FrameRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(FrameRefusals, MoveNothing) {
    const Refusal& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("take.oxm");
    // A 576-line clip of two frames, whose bytes are kept to prove a refused write changed
    // nothing.
    writeClip(path, fullClip(kStandards[0]), 2, {1920});
    const std::vector<uint8_t> before = readWholeFile(path);
    // Room for a woven key in key field 1's memory, for the refusals that use it so.
    Memory picture(1440 * 576), key1(720 * 576), sound(8 * 1920);
    OxmFile clip(path.c_str());
    OxmFrameBuffers b = wovenFrame(picture.data(), 1440);
    withSound(b, sound.data(), sound.size, 1920);
    b.field[2] = key1.data();
    b.fieldBytes[2] = kKey288;
    c.spoil(b, 1920);
    // A nonzero done shows whether the refusal cleared it.
    b.done = 99;
    EXPECT_FALSE(OxmFile_WriteFrame(clip, 1, &b));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT) << OxmLib_LastError();
    EXPECT_EQ(readWholeFile(path), before) << "a refused write moved bytes";
    // The too-short structure case is not expected to clear done, so done is checked only when the
    // size is whole.
    if (b.size == sizeof b) {
        EXPECT_EQ(b.done, 0u);
    }
    // The cadence cases are refused only for writes, so they stop here.
    if (!c.reading) return;
    // Every byte, guards included, must still be kUntouched after the refused read.
    std::memset(picture.data(), kUntouched, picture.size);
    std::memset(key1.data(), kUntouched, key1.size);
    EXPECT_FALSE(OxmFile_ReadFrame(clip, 1, &b));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT) << OxmLib_LastError();
    EXPECT_EQ(picture.storage, std::vector<uint8_t>(picture.storage.size(), kUntouched));
    EXPECT_EQ(key1.storage, std::vector<uint8_t>(key1.storage.size(), kUntouched));
}

INSTANTIATE_TEST_SUITE_P(Buffers, FrameRefusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// A clip with only two video fields must refuse a sound buffer, a woven key and a null structure,
// each as an argument error.
TEST(FrameRefusalsOfStreams, ABufferForAStreamTheClipLacksIsRefused) {
    TempDir dir;
    const std::string path = dir.file("take.oxm");
    ClipLayout fixture;
    fixture.descriptors = {videoField(288), videoField(288)};
    writeClip(path, fixture, 1);
    OxmFile clip(path.c_str());
    Memory sound(8 * 1920), key(720 * 576);
    // No picture buffer is given, so the sound request is the only one.
    OxmFrameBuffers b = wovenFrame(nullptr, 0);
    withSound(b, sound.data(), sound.size);
    EXPECT_FALSE(OxmFile_ReadFrame(clip, 0, &b));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
    b.samples = nullptr;
    b.keyPicture = key.data();
    b.keyPictureStride = 720;
    EXPECT_FALSE(OxmFile_ReadFrame(clip, 0, &b));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
    EXPECT_FALSE(OxmFile_ReadFrame(clip, 0, nullptr));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
}

// A sound chunk whose header breaks the format is not handed over as sound;
// the pictures of the frame still are.
TEST(CheckedSound, AHeaderThatBreaksTheFormatIsDamaged) {
    TempDir dir;
    const std::string path = dir.file("take.oxm");
    ClipLayout fixture;
    fixture.descriptors = {videoField(288), videoField(288), audioStream(kAudio625)};
    writeClip(path, fixture, 2, {1920});
    std::vector<uint8_t> bytes = readWholeFile(path);
    // The header block, then one whole record (frame 0), then the sound chunk's offset: this is
    // frame 1's sound header.
    const size_t header = fixture.dataStart + fixture.recordSize() + fixture.chunkOffset(2);
    std::memcpy(bytes.data() + header, "XS48", 4);
    writeWholeFile(path, bytes);
    OxmFile clip(path.c_str());
    Memory picture(1440 * 576), sound(8 * 1920);
    OxmFrameBuffers b = wovenFrame(picture.data(), 1440);
    withSound(b, sound.data(), sound.size);
    // The read fails as damaged and names frame 1's sound, yet done is 3 because both fields were
    // still delivered.
    EXPECT_FALSE(OxmFile_ReadFrame(clip, 1, &b));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_DAMAGED) << OxmLib_LastError();
    EXPECT_NE(std::string(OxmLib_LastError()).find("frame 1, sound"), std::string::npos) << OxmLib_LastError();
    EXPECT_EQ(b.done, 3u);
}

// A still reads as one progressive frame: its rows in order at the stride.
TEST(CheckedStill, ReadsItsPictureAsAProgressiveFrame) {
    TempDir dir;
    const std::string path = dir.file("still.bmp");
    stilltest::BmpFields bmp;
    bmp.width = 4;
    bmp.height = 3;
    std::vector<std::vector<uint8_t>> lines;
    // Twelve bytes per row for a 4-pixel-wide image, with a value pattern that differs per row and
    // column.
    for (int y = 0; y < 3; ++y) {
        std::vector<uint8_t> line;
        for (int x = 0; x < 12; ++x) line.push_back(static_cast<uint8_t>(40 * y + 10 * x));
        lines.push_back(line);
    }
    bmp.pixels = stilltest::paddedLines(lines);
    writeWholeFile(path, stilltest::bmpFile(bmp));
    // The plain read yields 8 bytes a row for 3 rows, which serves as the reference for the woven
    // rows.
    std::vector<uint8_t> plain(4 * 3 * 2);
    ASSERT_TRUE(ReadOxmFile(path.c_str(), 0, plain.data(), nullptr, nullptr, nullptr, nullptr, false));

    // Three spare bytes after each 8-byte row.
    const uint64_t stride = 8 + 3;
    Memory picture(stride * 3);
    OxmFrameBuffers b = wovenFrame(picture.data(), stride);
    ASSERT_TRUE(ReadOxmFrame(path.c_str(), 0, &b)) << OxmLib_LastError();
    // A still fills role 0 only.
    EXPECT_EQ(b.done, 1u);
    for (uint32_t row = 0; row < 3; ++row) {
        EXPECT_EQ(std::memcmp(picture.data() + row * stride, plain.data() + row * 8, 8), 0) << row;
        EXPECT_EQ(picture.data()[row * stride + 8], kUntouched) << row;
    }
    // A stride shorter than the 8-byte row is refused.
    b.pictureStride = 7;
    EXPECT_FALSE(ReadOxmFrame(path.c_str(), 0, &b));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
    // A still is not written.
    b.pictureStride = stride;
    // Writing a frame to a still is refused.
    EXPECT_FALSE(WriteOxmFrame(path.c_str(), 0, &b));
    CloseOxmFile(path.c_str());
}

}  // namespace
