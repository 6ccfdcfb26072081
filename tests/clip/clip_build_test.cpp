// Building new clips: the header block byte by byte, then opening what was
// built and filling it frame by frame.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;

// One descriptor's expected kind, format, chunk size and lines per field.
struct Expected {
    int16_t kind, format;
    uint32_t chunkSize, linesPerField;
};

// Each test gets its own folder. Unlike BuildOxmClip, BuildOxmFile replaces a file already at the
// path.
class ClipBuild : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("built.oxm");
};

TEST_F(ClipBuild, WritesTheRequestedDescriptors) {
    // Rates are compared as exact doubles: 60000/1001 (about 59.94) for 525-line standards and 50
    // for 625. With video off, the width is ignored. Without a key, audio alone falls back to the
    // 525-line chunk.
    struct Case {
        int32_t width, lines;
        bool video, key, audio;
        std::vector<Expected> table;
        double rate;
    } cases[] = {
        {720, 486, true, false, true, {{1, 8, kVideo243, 243}, {1, 8, kVideo243, 243}, {2, 2, kAudio525, 0}}, 60000.0 / 1001.0},
        {720, 243, true, true, false,
         {{1, 8, kVideo243, 243}, {1, 8, kVideo243, 243}, {1, 11, kKey243, 243}, {1, 11, kKey243, 243}},
         60000.0 / 1001.0},
        {720, 480, true, false, true, {{1, 8, kVideo240, 240}, {1, 8, kVideo240, 240}, {2, 2, kAudio525, 0}}, 60000.0 / 1001.0},
        {720, 240, true, false, false, {{1, 8, kVideo240, 240}, {1, 8, kVideo240, 240}}, 60000.0 / 1001.0},
        {720, 576, true, false, true, {{1, 8, kVideo288, 288}, {1, 8, kVideo288, 288}, {2, 2, kAudio625, 0}}, 50.0},
        {720, 288, true, true, true,
         {{1, 8, kVideo288, 288}, {1, 8, kVideo288, 288}, {1, 11, kKey288, 288}, {1, 11, kKey288, 288},
          {2, 2, kAudio625, 0}},
         50.0},
        // Audio alone: key fields come only with video, and without video a
        // key request lays none but keeps the line count that picks the
        // audio size.
        {0, 576, false, false, true, {{2, 2, kAudio525, 0}}, 60000.0 / 1001.0},
        {0, 576, false, true, true, {{2, 2, kAudio625, 0}}, 50.0},
        {640, 100, false, true, true, {{2, 2, kAudio525, 0}}, 60000.0 / 1001.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.lines << " video " << c.video << " key " << c.key
                                        << " audio " << c.audio);
        ASSERT_TRUE(BuildOxmFile(path.c_str(), c.width, c.lines, c.video, c.key, c.audio));
        const std::vector<uint8_t> block = readWholeFile(path);
        ASSERT_EQ(block.size(), 512u);
        EXPECT_EQ(std::memcmp(block.data(), "FMTR", 4), 0);
        // The word at 4 holds 1 and the word at 8 equals the block's 512-byte length.
        EXPECT_EQ(readU32(block, 4), 1u);
        EXPECT_EQ(readU32(block, 8), 512u);
        EXPECT_EQ(readU32(block, 12), c.table.size());
        uint32_t sum = 0;
        for (size_t i = 0; i < c.table.size(); ++i) {
            const size_t at = 24 + 24 * i;
            // These are the same low-then-high 16-bit reads as readI16 in the BuildOxmClip tests.
            EXPECT_EQ(int16_t(block[at] | block[at + 1] << 8), c.table[i].kind);
            EXPECT_EQ(int16_t(block[at + 2] | block[at + 3] << 8), c.table[i].format);
            EXPECT_EQ(readU32(block, at + 4), c.table[i].chunkSize);
            EXPECT_EQ(readU32(block, at + 20), c.table[i].linesPerField);
            // Sound descriptors carry 30 at +8 and zero at +12 and +16. Picture descriptors carry
            // their bytes per line at +16.
            if (c.table[i].kind == 2) {
                EXPECT_EQ(readU32(block, at + 8), 30u);
                EXPECT_EQ(readU32(block, at + 12), 0u);
                EXPECT_EQ(readU32(block, at + 16), 0u);
            } else {
                // Key format 11 has 720-byte lines and video 1440.
                EXPECT_EQ(readU32(block, at + 16), c.table[i].format == 11 ? 720u : 1440u);
            }
            sum += c.table[i].chunkSize;
        }
        // Records are exactly their chunks, so a clip written frame by frame
        // ends on a whole record.
        EXPECT_EQ(readU32(block, 16), sum);

        OxmFile clip(path.c_str());
        EXPECT_EQ(clip.GetFramesPerSecond(), c.rate);
        EXPECT_EQ(clip.HasVideoChannel(), c.video);
        // A key asked for without video lays no key fields, so no alpha channel is reported.
        EXPECT_EQ(clip.HasAlphaChannel(), c.video && c.key);
        EXPECT_EQ(clip.HasAudioChannel(), c.audio);
        EXPECT_EQ(clip.GetNoFrames(), 0u);
    }
}

// Only the word at +8 is compared between the two builds: equal for the first field, and 1716
// lower for the second field at 243 lines.
TEST_F(ClipBuild, SecondFieldOf243LinesStartsOneRasterLineEarlier) {
    ASSERT_TRUE(BuildOxmFile(path.c_str(), 720, 480, true, false, false));
    const std::vector<uint8_t> b240 = readWholeFile(path);
    ASSERT_TRUE(BuildOxmFile(path.c_str(), 720, 486, true, false, false));
    const std::vector<uint8_t> b243 = readWholeFile(path);
    EXPECT_EQ(readU32(b243, 24 + 8), readU32(b240, 24 + 8));
    EXPECT_EQ(readU32(b243, 48 + 8), readU32(b240, 48 + 8) - 1716u);
}

// A refused request touches no file: an existing one keeps every byte, a
// missing one is not created. An accepted one still replaces the file.
// Key fields beside video need the same picture size.
TEST_F(ClipBuild, RefusesBadPictureRequestsBeforeTouchingAFile) {
    // A thousand bytes of 7 that every refusal must leave untouched.
    const std::vector<uint8_t> before(1000, 7);
    writeWholeFile(path, before);
    const std::string absent = dir.file("absent.oxm");
    for (const auto& [video, key] : {std::pair{true, false}, {true, true}}) {
        for (const auto& [width, lines] :
             {std::pair{640, 480}, {720, 250}, {720, 500} /* halved to 250 */, {0, 576}, {640, 100}}) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(lines) + " video " + std::to_string(video) +
                         " key " + std::to_string(key));
            EXPECT_FALSE(BuildOxmFile(path.c_str(), width, lines, video, key, true));
            EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
            EXPECT_EQ(readWholeFile(path), before);
            // The same request on a missing path must not create it.
            EXPECT_FALSE(BuildOxmFile(absent.c_str(), width, lines, video, key, true));
            EXPECT_FALSE(std::filesystem::exists(absent));
        }
    }
    // The handle form refuses the no-handle value.
    EXPECT_FALSE(BuildOxmFile(OXM_NO_HANDLE, 720, 480, true, false, true));
    EXPECT_FALSE(BuildOxmFile(dir.file("no/such/dir.oxm").c_str(), 720, 480, true, false, true));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_NOT_FOUND);
    // A good request does replace the file, leaving only the 512-byte block.
    ASSERT_TRUE(BuildOxmFile(path.c_str(), 720, 480, true, false, true));
    EXPECT_EQ(fileSizeOf(path), 512u);
}

// Key fields asked of BuildOxmFile are laid exactly as BuildOxmClip lays
// them, and the clip takes and gives back key frames.
TEST_F(ClipBuild, KeyFieldsAreThoseOfBuildOxmClip) {
    for (int32_t lines : {480, 486, 576}) {
        for (bool audio : {false, true}) {
            SCOPED_TRACE(std::to_string(lines) + (audio ? " with audio" : ""));
            const std::string keyed = dir.file("keyed" + std::to_string(lines) + (audio ? "a" : "") + ".oxm");
            ASSERT_TRUE(BuildOxmClip(keyed.c_str(), lines,
                                     OXMLIB_STREAMS_VIDEO | OXMLIB_STREAMS_KEY | (audio ? OXMLIB_STREAMS_AUDIO : 0)));
            ASSERT_TRUE(BuildOxmFile(path.c_str(), 720, lines, true, true, audio));
            EXPECT_EQ(readWholeFile(path), readWholeFile(keyed));
            // The keyed copy is removed. After the loop the path holds the 576-line clip with
            // audio.
            std::filesystem::remove(keyed);
        }
    }
    OxmFile clip(path.c_str());
    ASSERT_TRUE(clip.HasAlphaChannel());
    OxmClipLayout layout{};
    layout.size = sizeof layout;
    ASSERT_TRUE(OxmFile_GetLayout(clip, &layout));
    std::vector<uint8_t> key2(layout.streams[3].chunkBytes, 0xA7), back(key2.size());
    bool written = false, read = false;
    // Only key field 2 (role 3) of frame 2 is written into an otherwise empty clip, and then read
    // back alone.
    clip.WriteData(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, key2.data(), &written, nullptr, nullptr);
    clip.ReadData(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, back.data(), &read, nullptr, nullptr);
    EXPECT_TRUE(written && read);
    EXPECT_EQ(back, key2);
}

TEST_F(ClipBuild, NoStreamsGivesABlockThatDoesNotOpen) {
    ASSERT_TRUE(BuildOxmFile(path.c_str(), 0, 0, false, false, false));
    EXPECT_EQ(readU32(readWholeFile(path), 12), 0u);
    // Opening reports failure by throwing a C string, which is caught here.
    try {
        OxmFile clip(path.c_str());
        ADD_FAILURE() << "a clip without streams opened";
    } catch (const char* message) {
        EXPECT_STREQ(message, "Could not open the file.");
    }
}

TEST_F(ClipBuild, HandleFormWritesAtTheStartAndLeavesTheHandleOpen) {
    writeWholeFile(path, std::vector<uint8_t>(2000, 9));
    // The handle is left at offset 1500 to show that the build writes from offset 0 anyway.
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 1500, SEEK_SET), 1500);
    EXPECT_TRUE(BuildOxmFile(fd, 720, 576, true, false, true));
    // F_GETFD returns 0 here rather than -1, so the handle is still open after the call.
    EXPECT_EQ(::fcntl(fd, F_GETFD), 0);
    ::close(fd);
    const std::vector<uint8_t> bytes = readWholeFile(path);
    EXPECT_EQ(bytes.size(), 2000u);  // the handle form does not empty the file
    EXPECT_EQ(std::memcmp(bytes.data(), "FMTR", 4), 0);
    // The file is not truncated: its last original byte survives past the 512-byte header.
    EXPECT_EQ(bytes[1999], 9);
}

TEST_F(ClipBuild, BuiltClipsFillFrameByFrameAndReopenWhole) {
    for (int32_t lines : {480, 486, 576}) {
        SCOPED_TRACE(lines);
        ASSERT_TRUE(BuildOxmFile(path.c_str(), 720, lines, true, false, true));
        // The field size for the standard picked by the line count.
        const uint32_t field = lines == 576 ? kVideo288 : lines == 486 ? kVideo243 : kVideo240;
        uint32_t audioBytes = 0;
        {
            OxmFile clip(path.c_str());
            // audioBytes receives the sound chunk's full size, which sizes the contiguous buffer
            // after both fields.
            clip.GetRAWMaxAudioSampleSize(audioBytes);
            void* raw = nullptr;
            // One 4096-aligned buffer holds field 1, field 2 and the sound chunk back to back. It
            // is released by free, as posix_memalign requires.
            ASSERT_EQ(posix_memalign(&raw, 4096, 2 * field + audioBytes), 0);
            std::unique_ptr<uint8_t, decltype(&std::free)> mem(static_cast<uint8_t*>(raw), &std::free);
            for (uint32_t f = 0; f < 5; ++f) {
                // Each frame gets a distinct fill, f + 1. The sound header then takes the frame's
                // own sample count.
                std::memset(mem.get(), int(f + 1), 2 * field + audioBytes);
                putSoundHeader(mem.get() + 2 * field, clip.GetNoSamples(f));
                bool d[3] = {};
                // Key roles are passed as null because this clip has no key.
                clip.WriteData(f, mem.get(), &d[0], mem.get() + field, &d[1], nullptr, nullptr, nullptr, nullptr,
                               mem.get() + 2 * field, &d[2]);
                ASSERT_TRUE(d[0] && d[1] && d[2]);
            }
            EXPECT_EQ(clip.GetNoFrames(), 5u);
        }
        OxmFile again(path.c_str());
        EXPECT_EQ(again.GetNoFrames(), 5u) << "the last frame written must still count";
        // The header plus five whole records: two fields and one sound chunk each.
        EXPECT_EQ(fileSizeOf(path), 512u + 5ull * (2 * field + audioBytes));
    }
}

}  // namespace
