// BuildOxmClip: clips with key fields, their descriptors as the format lays
// them out, frames written through the class and the flat calls and read
// back byte for byte, and refusals that create nothing and replace nothing.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;

// Reads a little-endian signed 16-bit value: the byte at `at` is the low half and the next byte is
// shifted up by 8, so bytes 0x0B, 0x00 give 11. Both `at` and `at + 1` must lie inside `b`,
// because operator[] checks neither.
int16_t readI16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(b[at] | b[at + 1] << 8);
}

// Google Test builds a new fixture for each test, so every test gets its own temporary folder and
// a "keyed.oxm" path that starts out absent.
class BuildClip : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("keyed.oxm");
};

TEST_F(BuildClip, LaysDownTheStreamsAskedInTheirOrder) {
    // Each case gives a line count, the stream flags and the expected descriptors, one row each:
    // kind, format, chunk size, bytes per line, lines. Both the frame count and the field count
    // pick a standard. 240 and 480 lay the same 240-line fields, and 288 and 576 the same 625-line
    // sound chunk.
    struct Case {
        int32_t lines;
        uint32_t streams;
        // kind, format, chunk size, bytes a line, lines: one row a descriptor
        std::vector<std::vector<uint32_t>> descriptors;
    } cases[] = {
        {486, OXMLIB_STREAMS_VIDEO | OXMLIB_STREAMS_KEY | OXMLIB_STREAMS_AUDIO,
         {{1, 8, kVideo243, 1440, 243}, {1, 8, kVideo243, 1440, 243}, {1, 11, kKey243, 720, 243},
          {1, 11, kKey243, 720, 243}, {2, 2, kAudio525, 0, 0}}},
        {240, OXMLIB_STREAMS_VIDEO | OXMLIB_STREAMS_KEY,
         {{1, 8, kVideo240, 1440, 240}, {1, 8, kVideo240, 1440, 240}, {1, 11, kKey240, 720, 240},
          {1, 11, kKey240, 720, 240}}},
        {576, OXMLIB_STREAMS_VIDEO | OXMLIB_STREAMS_KEY | OXMLIB_STREAMS_AUDIO,
         {{1, 8, kVideo288, 1440, 288}, {1, 8, kVideo288, 1440, 288}, {1, 11, kKey288, 720, 288},
          {1, 11, kKey288, 720, 288}, {2, 2, kAudio625, 0, 0}}},
        {288, OXMLIB_STREAMS_AUDIO, {{2, 2, kAudio625, 0, 0}}},
        {480, OXMLIB_STREAMS_VIDEO, {{1, 8, kVideo240, 1440, 240}, {1, 8, kVideo240, 1440, 240}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines, streams " + std::to_string(c.streams));
        // BuildOxmClip refuses a path that already exists, as the refusal test shows, so the
        // previous case's clip is removed first.
        std::filesystem::remove(path);
        ASSERT_TRUE(BuildOxmClip(path.c_str(), c.lines, c.streams)) << OxmLib_LastError();
        const std::vector<uint8_t> block = readWholeFile(path);
        // The fresh clip is only its 512-byte header block, with no frame records after it.
        ASSERT_EQ(block.size(), 512u);
        EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "FMTR");
        // The descriptor count is the 32-bit word at byte 12. It must match the expected rows
        // before they are walked.
        ASSERT_EQ(readI32(block, 12), static_cast<int32_t>(c.descriptors.size()));
        uint32_t record = 0;
        for (size_t i = 0; i < c.descriptors.size(); ++i) {
            // Descriptor i starts at 24 + 24 * i, so the fifth (i = 4) starts at 120. Kind is at
            // +0 and format at +2 (16 bits each), chunk size at +4, bytes per line at +16 and
            // lines at +20. Bytes +8 to +15 are not checked here.
            const size_t at = 24 + 24 * i;
            const std::vector<uint32_t>& d = c.descriptors[i];
            EXPECT_EQ(readI16(block, at), static_cast<int16_t>(d[0]));
            EXPECT_EQ(readI16(block, at + 2), static_cast<int16_t>(d[1]));
            EXPECT_EQ(readU32(block, at + 4), d[2]);
            EXPECT_EQ(readU32(block, at + 16), d[3]);
            EXPECT_EQ(readU32(block, at + 20), d[4]);
            record += d[2];
        }
        // The record size at byte 16 is only bounded below here: it must cover the sum of the
        // chunk sizes.
        EXPECT_GE(readU32(block, 16), record);
        OxmFile clip(path.c_str());
        // A key stream shows up through HasAlphaChannel, and each flag asked for maps to exactly
        // one channel query.
        EXPECT_EQ(clip.HasAlphaChannel(), (c.streams & OXMLIB_STREAMS_KEY) != 0);
        EXPECT_EQ(clip.HasVideoChannel(), (c.streams & OXMLIB_STREAMS_VIDEO) != 0);
        EXPECT_EQ(clip.HasAudioChannel(), (c.streams & OXMLIB_STREAMS_AUDIO) != 0);
        // A clip just built holds no frames.
        EXPECT_EQ(clip.GetNoFrames(), 0u);
    }
}

// Frames 0 and 1 through the class, frame 2 through the flat call; all three
// read back whole through the other way in.
TEST_F(BuildClip, AKeyClipTakesAndGivesBackEveryByte) {
    // 576 lines with all three streams gives five roles: video fields 1 and 2 (0, 1), key fields 1
    // and 2 (2, 3) and sound (4).
    ASSERT_TRUE(BuildOxmClip(path.c_str(), 576, OXMLIB_STREAMS_VIDEO | OXMLIB_STREAMS_KEY | OXMLIB_STREAMS_AUDIO));
    OxmClipLayout layout{};
    layout.size = sizeof layout;
    {
        // The layout is read through an instance that is gone before the next one opens the same
        // path.
        OxmFile clip(path.c_str());
        ASSERT_TRUE(OxmFile_GetLayout(clip, &layout));
    }
    // Fills a role's whole chunk with a pattern of frame, role and byte index, so no two chunks
    // match. For frame 1, role 2, byte 0 is 31 + 14 = 45 and byte 1 is 58, wrapping at 256.
    auto chunkOf = [&](uint32_t frame, int role) {
        std::vector<uint8_t> bytes(layout.streams[role].chunkBytes);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(frame * 31 + role * 7 + i * 13);
        if (role == 4) {  // an audio chunk carries its header
            // Bytes 4 to 7 hold 0x3C00 little-endian, which is 15360 = 1920 * 8. The remaining
            // eight header bytes stay zero.
            const uint8_t header[16] = {'A', 'S', '4', '8', 0x00, 0x3C, 0, 0};  // 1920 samples x 8
            std::memcpy(bytes.data(), header, sizeof header);
        }
        return bytes;
    };
    // written[f][r] is the chunk frame f gets for role r. It is kept so both read paths can be
    // compared against it.
    std::vector<uint8_t> written[3][5];
    for (uint32_t f = 0; f < 3; ++f) {
        for (int r = 0; r < 5; ++r) written[f][r] = chunkOf(f, r);
    }
    {
        OxmFile clip(path.c_str());
        // Each buffer is followed by its done flag, in role order, and the class sets each flag
        // once that role's chunk is written.
        for (uint32_t f = 0; f < 2; ++f) {
            bool done[5] = {};
            clip.WriteData(f, written[f][0].data(), &done[0], written[f][1].data(), &done[1], written[f][2].data(),
                           &done[2], written[f][3].data(), &done[3], written[f][4].data(), &done[4]);
            for (bool d : done) EXPECT_TRUE(d);
        }
    }
    // Frame 2 goes through the flat path-based call while frames 0 and 1 came through the class,
    // so both write paths land in the same file layout.
    ASSERT_TRUE(WriteOxmFile(path.c_str(), 2, written[2][0].data(), written[2][1].data(), written[2][2].data(),
                             written[2][3].data(), written[2][4].data(), false))
        << OxmLib_LastError();
    for (uint32_t f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        std::vector<uint8_t> read[5];
        // Each read buffer is zeroed at its role's full chunk size, so a short read would show as
        // a mismatch.
        for (int r = 0; r < 5; ++r) read[r].assign(layout.streams[r].chunkBytes, 0);
        ASSERT_TRUE(ReadOxmFile(path.c_str(), f, read[0].data(), read[1].data(), read[2].data(), read[3].data(),
                                read[4].data(), false));
        for (int r = 0; r < 5; ++r) EXPECT_EQ(read[r], written[f][r]) << "role " << r;
    }
    // After CloseOxmFile on the path, a new instance still counts three frames, including the one
    // written by the flat call.
    EXPECT_TRUE(CloseOxmFile(path.c_str()));
    OxmFile again(path.c_str());
    EXPECT_EQ(again.GetNoFrames(), 3u);
    std::vector<uint8_t> key2(layout.streams[3].chunkBytes);
    bool done = false;
    // Null buffer and flag pairs skip their roles. Only key field 2 (role 3) of frame 1 is read,
    // and only its flag is set.
    again.ReadData(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, key2.data(), &done, nullptr, nullptr);
    EXPECT_TRUE(done);
    EXPECT_EQ(key2, written[1][3]);
}

// With OXMLIB_STREAMS_ALIGN_4K every chunk and record 0 start on the 4096
// grid, padded with zeros; the clip is read as any other: frames through
// the class, sound through the sample calls, across a frame's end.
TEST_F(BuildClip, OnTheGridOf4096ByteSectorsEveryStandardTakesAndGivesBackEveryStream) {
    // The cadence is the per-frame sample count, repeated in order. The 525-line cycle holds 1601
    // + 1601 + 1602 + 1602 + 1602 = 8008 samples over five frames, and 625 lines give 1920 every
    // frame.
    struct Case {
        int32_t lines;
        uint32_t fieldLines;
        std::vector<uint32_t> cadence;
    } cases[] = {{486, 243, {1601, 1601, 1602, 1602, 1602}},
                 {480, 240, {1601, 1601, 1602, 1602, 1602}},
                 {576, 288, {1920}}};
    constexpr uint32_t kGrid = 4096;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines");
        std::filesystem::remove(path);
        ASSERT_TRUE(BuildOxmClip(path.c_str(), c.lines, OXMLIB_STREAMS_VIDEO | OXMLIB_STREAMS_KEY |
                                                             OXMLIB_STREAMS_AUDIO | OXMLIB_STREAMS_ALIGN_4K))
            << OxmLib_LastError();
        const std::vector<uint8_t> block = readWholeFile(path);
        // With the grid flag, the header block grows to exactly one 4096-byte unit.
        ASSERT_EQ(block.size(), kGrid);
        // Everything after the five 24-byte descriptors must be zero, from byte 144 to 4095: 3952
        // bytes.
        EXPECT_EQ(std::vector<uint8_t>(block.begin() + 24 + 5 * 24, block.end()),
                  std::vector<uint8_t>(block.size() - 24 - 5 * 24, 0));
        OxmClipLayout layout{};
        layout.size = sizeof layout;
        {
            OxmFile clip(path.c_str());
            ASSERT_TRUE(OxmFile_GetLayout(clip, &layout));
        }
        // Record 0 starts right after the header, on the first grid boundary.
        EXPECT_EQ(layout.dataStart, kGrid);
        uint32_t record = 0;
        for (int r = 0; r < 5; ++r) {
            const OxmStreamLayout& s = layout.streams[r];
            ASSERT_EQ(s.present, 1u) << r;
            EXPECT_EQ(s.chunkBytes % kGrid, 0u) << r;
            EXPECT_EQ(s.offsetInRecord, record) << r;
            // Unpadded sizes are field lines times bytes per line for the four picture roles, and
            // the standard's sound chunk for role 4. For 288 lines: 288 * 1440 = 414720, which
            // pads to 102 * 4096 = 417792, a 3072-byte pad.
            const uint32_t unpadded = r < 4 ? c.fieldLines * s.bytesPerLine : c.lines == 576 ? kAudio625 : kAudio525;
            // Padding stays under one grid unit, so each chunk rounds up to the next multiple and
            // no further.
            EXPECT_LT(s.chunkBytes - unpadded, kGrid) << r;
            record += s.chunkBytes;
        }
        // The record is exactly its padded chunks, so each later record also starts on the grid.
        EXPECT_EQ(layout.recordBytes, record);

        // Three frames of every stream; each sound chunk with its header and
        // its frame's count of numbered samples.
        constexpr uint32_t kFrames = 3;
        std::vector<uint8_t> written[kFrames][5];
        // The counter runs across all frames, so each 32-bit value in the clip equals its own
        // index in interleaved order.
        int32_t sample = 0;
        std::vector<int32_t> samples;
        for (uint32_t f = 0; f < kFrames; ++f) {
            for (int r = 0; r < 5; ++r) {
                written[f][r].resize(layout.streams[r].chunkBytes);
                for (size_t i = 0; i < written[f][r].size(); ++i) {
                    written[f][r][i] = static_cast<uint8_t>(f * 31 + r * 7 + i * 13);
                }
            }
            std::vector<uint8_t>& audio = written[f][4];
            const uint32_t count = c.cadence[f % c.cadence.size()];
            // The chunk is zeroed first, so the bytes after the last sample, up to the padded end,
            // are zero.
            std::fill(audio.begin(), audio.end(), 0);
            // The byte count count * 8 is spread little-endian over bytes 4 to 6. For 1601 samples
            // that is 12808 = 0x3208, giving bytes 0x08, 0x32, 0x00.
            const uint8_t header[16] = {'A', 'S', '4', '8', static_cast<uint8_t>(count * 8),
                                        static_cast<uint8_t>(count * 8 >> 8), static_cast<uint8_t>(count * 8 >> 16), 0};
            std::memcpy(audio.data(), header, sizeof header);
            // Each sample is two 32-bit values, eight bytes, starting right after the 16-byte
            // header.
            for (uint32_t s = 0; s < count * 2; ++s, ++sample) {
                std::memcpy(audio.data() + 16 + 4 * s, &sample, 4);
                samples.push_back(sample);
            }
        }
        {
            OxmFile clip(path.c_str());
            for (uint32_t f = 0; f < kFrames; ++f) {
                bool done[5] = {};
                clip.WriteData(f, written[f][0].data(), &done[0], written[f][1].data(), &done[1], written[f][2].data(),
                               &done[2], written[f][3].data(), &done[3], written[f][4].data(), &done[4]);
                // Each role must report done for each frame; on failure the library's last error
                // is printed alongside.
                for (int r = 0; r < 5; ++r) EXPECT_TRUE(done[r]) << f << " " << r << ": " << OxmLib_LastError();
            }
        }
        OxmFile clip(path.c_str());
        EXPECT_EQ(clip.GetNoFrames(), kFrames);
        // The sample total counts two-value samples. For 525 lines that is 1601 + 1601 + 1602 =
        // 4804.
        EXPECT_EQ(clip.GetNoSamples(), samples.size() / 2);
        for (uint32_t f = 0; f < kFrames; ++f) {
            std::vector<uint8_t> read[5];
            bool done[5] = {};
            for (int r = 0; r < 5; ++r) read[r].assign(layout.streams[r].chunkBytes, 0);
            // Whole padded chunks are read back, so the zero padding must survive byte for byte as
            // well.
            clip.ReadData(f, read[0].data(), &done[0], read[1].data(), &done[1], read[2].data(), &done[2],
                          read[3].data(), &done[3], read[4].data(), &done[4]);
            for (int r = 0; r < 5; ++r) {
                EXPECT_TRUE(done[r]) << f << " " << r;
                EXPECT_EQ(read[r], written[f][r]) << "frame " << f << ", role " << r;
            }
        }
        // Sound across the end of frame 0, where the padding lies between.
        const uint32_t first = c.cadence[0] - 10;
        std::vector<int32_t> got(40);
        // Starting 10 samples before frame 0's end (1591 at 525 lines, 1910 at 625), 20 samples
        // take 10 from frame 0 and 10 from frame 1. The 40 values must run on with no header or
        // padding between them.
        ASSERT_TRUE(clip.ReadAudioSamples_32(first, 20, reinterpret_cast<unsigned char*>(got.data())))
            << OxmLib_LastError();
        EXPECT_EQ(got, std::vector<int32_t>(samples.begin() + 2 * first, samples.begin() + 2 * first + 40));
    }
}

TEST_F(BuildClip, RefusesWithoutCreatingOrReplacingAnything) {
    // Seven hundred bytes of 3 stand in the way. The refusal must name the path and leave every
    // byte as it was.
    const std::vector<uint8_t> before(700, 3);
    writeWholeFile(path, before);
    EXPECT_FALSE(BuildOxmClip(path.c_str(), 480, OXMLIB_STREAMS_VIDEO));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
    EXPECT_NE(std::string(OxmLib_LastError()).find("BuildOxmClip: " + path + ": a file of this name exists"),
              std::string::npos)
        << OxmLib_LastError();
    EXPECT_EQ(readWholeFile(path), before);

    // This path is never created, so after each refused case its absence shows that nothing was
    // written.
    const std::string fresh = dir.file("fresh.oxm");
    struct Case {
        int32_t lines;
        uint32_t streams;
    } refused[] = {
        {480, OXMLIB_STREAMS_KEY},                            // key without video
        {480, OXMLIB_STREAMS_KEY | OXMLIB_STREAMS_AUDIO},     // the same with audio
        {480, 0},                                             // nothing asked
        {480, OXMLIB_STREAMS_VIDEO | 16},                     // a stream there is no such thing as
        {480, OXMLIB_STREAMS_ALIGN_4K},                       // a grid but no stream
        {250, OXMLIB_STREAMS_VIDEO},                          // no such field
        {500, OXMLIB_STREAMS_AUDIO},                          // halved: 250
        {-240, OXMLIB_STREAMS_VIDEO},
    };
    // Each case must fail as an argument error, before any file appears.
    for (const Case& c : refused) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines, streams " + std::to_string(c.streams));
        EXPECT_FALSE(BuildOxmClip(fresh.c_str(), c.lines, c.streams));
        EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
        EXPECT_FALSE(std::filesystem::exists(fresh));
    }
    // A missing folder is a not-found error, and the operating system's error code is kept as
    // well.
    EXPECT_FALSE(BuildOxmClip(dir.file("no-such-folder/a.oxm").c_str(), 480, OXMLIB_STREAMS_VIDEO));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_NOT_FOUND);
    EXPECT_NE(OxmLib_LastSystemError(), 0);
    // A null path is refused as an argument error rather than opened.
    EXPECT_FALSE(BuildOxmClip(nullptr, 480, OXMLIB_STREAMS_VIDEO));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
}

}  // namespace
