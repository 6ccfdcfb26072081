// Sound chunk headers: a frame write refuses one that would break the clip's
// sound, and a clip whose headers break the format on disk counts no samples
// for them and refuses sample transfers across them, instead of trusting
// whatever number they hold. Clips are laid byte by byte by the fixture.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;

constexpr uint32_t kFrameSamples[5] = {1601, 1601, 1602, 1602, 1602};

// A key field and sound: small records that still have a picture beside the
// sound.
ClipLayout keyAndSound() {
    ClipLayout l;
    l.descriptors = {keyField(240), audioStream()};
    return l;
}

struct Header {
    char tag[4];
    int32_t byteCount;
    uint32_t reserved;
};

void putHeader(std::vector<uint8_t>& bytes, size_t at, const Header& h) {
    std::memcpy(bytes.data() + at, h.tag, 4);
    std::memcpy(bytes.data() + at + 4, &h.byteCount, 4);  // hosts are little-endian like the file
    std::memcpy(bytes.data() + at + 8, &h.reserved, 4);
    std::memset(bytes.data() + at + 12, 0, 4);
}

bool saysFrame(uint32_t frame) {
    return std::string(OxmLib_LastError()).find("frame " + std::to_string(frame) + ",") != std::string::npos;
}

class SoundHeader : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("sound.oxm");
    ClipLayout layout = keyAndSound();

    size_t chunkAt(uint32_t frame, size_t d) const {
        return layout.dataStart + size_t{frame} * layout.recordSize() + layout.chunkOffset(d);
    }
    std::vector<uint8_t> chunkOf(const std::vector<uint8_t>& file, uint32_t frame, size_t d) const {
        const size_t at = chunkAt(frame, d);
        const size_t bytes = d == 0 ? kKey240 : kAudio525;
        return std::vector<uint8_t>(file.begin() + at, file.begin() + at + bytes);
    }
};

// Frame 1 of a new clip holds 1601 samples by the cadence.
const struct WriteCase {
    const char* what;
    Header header;
    bool taken;
} kWriteCases[] = {
    {"the cadence's count", {{'A', 'S', '4', '8'}, 1601 * 8, 0}, true},
    {"no samples laid yet", {{'A', 'S', '4', '8'}, 0, 0}, true},
    {"a header of zeros", {{0, 0, 0, 0}, 0, 0}, true},
    {"reserved words are not judged", {{'A', 'S', '4', '8'}, 1601 * 8, 0xDEADBEEFu}, true},
    {"another frame's count", {{'A', 'S', '4', '8'}, 1602 * 8, 0}, false},
    {"garbage", {{'\x7f', 'q', '\x01', 'Z'}, 0x7FF3A100, 0x12345678u}, false},
    {"a negative count", {{'A', 'S', '4', '8'}, -8, 0}, false},
    {"a count without a tag", {{0, 0, 0, 0}, 1601 * 8, 0}, false},
    {"more than the chunk holds", {{'A', 'S', '4', '8'}, 1700 * 8, 0}, false},
    {"no whole number of samples", {{'A', 'S', '4', '8'}, 1601 * 8 + 4, 0}, false},
};

TEST_F(SoundHeader, AFrameWriteRefusesAHeaderThatBreaksTheClipsSound) {
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.what);
        writeClip(path, layout, 3);
        const std::vector<uint8_t> before = readWholeFile(path);
        std::vector<uint8_t> key(kKey240, 0x5A), sound(kAudio525, 0x33);
        putHeader(sound, 0, c.header);
        {
            OxmFile clip(path.c_str());
            bool keyDone = false, soundDone = !c.taken;
            clip.WriteData(1, nullptr, nullptr, nullptr, nullptr, key.data(), &keyDone, nullptr, nullptr,
                           sound.data(), &soundDone);
            EXPECT_TRUE(keyDone) << "the other streams of the frame are written";
            EXPECT_EQ(soundDone, c.taken);
            if (!c.taken) {
                EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
                EXPECT_TRUE(saysFrame(1)) << OxmLib_LastError();
            }
        }
        const std::vector<uint8_t> after = readWholeFile(path);
        EXPECT_EQ(chunkOf(after, 1, 0), key);
        EXPECT_TRUE(chunkOf(after, 1, 1) == (c.taken ? sound : chunkOf(before, 1, 1)));
        // What any reader then makes of the clip's sound: the cadence as laid.
        OxmFile again(path.c_str());
        EXPECT_EQ(again.GetNoSamples(), uint64_t{1601} + 1601 + 1602);
        EXPECT_EQ(again.GetNoSamples(1u), 1601u);
    }
}

TEST_F(SoundHeader, TheFlatWriteRefusesItToo) {
    writeClip(path, layout, 3);
    const std::vector<uint8_t> before = readWholeFile(path);
    std::vector<uint8_t> sound(kAudio525, 0x33);
    putHeader(sound, 0, {{'A', 'S', '4', '8'}, 1602 * 8, 0});
    EXPECT_FALSE(WriteOxmFile(path.c_str(), 0, nullptr, nullptr, nullptr, nullptr, sound.data(), false));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
    EXPECT_TRUE(saysFrame(0)) << OxmLib_LastError();
    EXPECT_TRUE(readWholeFile(path) == before);
    putHeader(sound, 0, {{'A', 'S', '4', '8'}, 1601 * 8, 0});
    EXPECT_TRUE(WriteOxmFile(path.c_str(), 0, nullptr, nullptr, nullptr, nullptr, sound.data(), false))
        << OxmLib_LastError();
    EXPECT_EQ(chunkOf(readWholeFile(path), 0, 1), sound);
    EXPECT_TRUE(CloseOxmFile(path.c_str()));
}

// Frame 1's header on disk, one case per way of breaking it; the first case
// leaves it whole, to show what the others are measured against.
const struct ReadCase {
    const char* what;
    Header header;
    bool broken;
} kReadCases[] = {
    {"whole", {{'A', 'S', '4', '8'}, 1601 * 8, 0}, false},
    {"count 0x80000000", {{'A', 'S', '4', '8'}, INT32_MIN, 0}, true},
    {"a negative count", {{'A', 'S', '4', '8'}, -1601 * 8, 0}, true},
    {"another tag", {{'A', 'S', '4', '9'}, 1601 * 8, 0}, true},
    {"more than the chunk holds", {{'A', 'S', '4', '8'}, 1663 * 8, 0}, true},
    {"no whole number of samples", {{'A', 'S', '4', '8'}, 1601 * 8 + 3, 0}, true},
};

TEST_F(SoundHeader, ABrokenHeaderOnDiskCountsNoSamplesAndStopsTransfersAcrossIt) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.what);
        writeClip(path, layout, 7);
        std::vector<uint8_t> bytes = readWholeFile(path);
        putHeader(bytes, chunkAt(1, 1), c.header);
        writeWholeFile(path, bytes);

        // Frames 1 and 6 share frame 1's place in the cadence.
        const uint64_t whole = 8008 + 1601 + 1601;
        const uint64_t total = c.broken ? whole - 1601 - 1601 : whole;
        EXPECT_EQ(ReadOxmNumberOfSamples(path.c_str()), total);
        EXPECT_TRUE(CloseOxmFile(path.c_str()));
        OxmFile clip(path.c_str());
        EXPECT_EQ(clip.GetNoSamples(), total);
        EXPECT_EQ(clip.GetNoSamples(1u), c.broken ? 0u : 1601u);
        EXPECT_EQ(clip.GetNoSamples(6u), c.broken ? 0u : 1601u);
        EXPECT_EQ(clip.GetNoSamples(2u), 1602u);

        // Within frame 0, and from frame 2 on, samples read from their places.
        std::vector<uint8_t> got(8 * 1601);
        ASSERT_TRUE(clip.ReadAudioSamples_32(0, 1601, got.data())) << OxmLib_LastError();
        EXPECT_EQ(0, std::memcmp(got.data(), bytes.data() + chunkAt(0, 1) + 16, got.size()));
        const int64_t frame2 = c.broken ? 1601 : 3202;
        ASSERT_TRUE(clip.ReadAudioSamples_32(frame2, 100, got.data())) << OxmLib_LastError();
        EXPECT_EQ(0, std::memcmp(got.data(), bytes.data() + chunkAt(2, 1) + 16, 800));

        // Across frame 1 (from the end of frame 0 into frame 2), and across
        // frame 6 (from the end of frame 5 on): refused, naming the frame,
        // moving nothing.
        const int64_t endOf5 = frame2 + 1602 * 3 + 1601 - 1;
        for (const auto& [first, frame] : {std::pair<int64_t, uint32_t>{1599, 1}, {endOf5, 6}}) {
            std::vector<uint8_t> buffer(8 * 4, 0xEE), narrow(4 * 4, 0xEE);
            const bool read32 = clip.ReadAudioSamples_32(first, 4, buffer.data());
            if (!c.broken) {
                EXPECT_TRUE(read32) << OxmLib_LastError();
                continue;
            }
            EXPECT_FALSE(read32);
            EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_DAMAGED);
            EXPECT_TRUE(saysFrame(frame)) << OxmLib_LastError();
            EXPECT_FALSE(clip.ReadAudioSamples_16(first, 4, narrow.data()));
            EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_DAMAGED);
            EXPECT_EQ(buffer, std::vector<uint8_t>(8 * 4, 0xEE));
            EXPECT_EQ(narrow, std::vector<uint8_t>(4 * 4, 0xEE));
            EXPECT_FALSE(clip.WriteAudioSamples_32(first, 4, buffer.data()));
            EXPECT_FALSE(clip.WriteAudioSamples_16(first, 4, narrow.data()));
            EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_DAMAGED);
        }
        if (c.broken) {
            EXPECT_TRUE(readWholeFile(path) == bytes) << "a refused write changed the file";
        }

        // The frame itself reads as before, pictures and chunk.
        std::vector<uint8_t> key(kKey240), sound(kAudio525);
        bool keyDone = false, soundDone = false;
        clip.ReadData(1, nullptr, nullptr, nullptr, nullptr, key.data(), &keyDone, nullptr, nullptr, sound.data(),
                      &soundDone);
        EXPECT_TRUE(keyDone && soundDone);
        EXPECT_EQ(key, chunkOf(bytes, 1, 0));
        EXPECT_EQ(sound, chunkOf(bytes, 1, 1));
    }
}

}  // namespace
