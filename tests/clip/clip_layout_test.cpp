// Layouts against the bytes a transfer really moves: for clips laid out byte
// by byte and for stills, every buffer sized from chunkBytes is filled
// exactly (the byte after it stays as it was), and for clips the bytes are
// those at dataStart + frame x recordBytes + offsetInRecord of the file.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;

// A fill byte no transfer is expected to leave in place. kGuard bytes of it follow every buffer to
// catch a transfer longer than chunkBytes.
constexpr uint8_t kUntouched = 0xEE;
constexpr uint32_t kGuard = 4096;

// A pool buffer of `bytes` and a guard after it, all kUntouched.
struct GuardedBuffer {
    // The pool allocation is bytes + kGuard long and is filled with kUntouched throughout. Copying
    // is deleted because the destructor frees `data`, and a copy would free it twice.
    explicit GuardedBuffer(uint32_t bytes) : size(bytes), data(static_cast<uint8_t*>(OxmLib_Malloc(bytes + kGuard))) {
        std::memset(data, kUntouched, size + kGuard);
    }
    ~GuardedBuffer() { OxmLib_Free(data); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    // Only the guard tail is checked; the payload may hold anything.
    bool guardIntact() const {
        for (uint32_t i = 0; i < kGuard; ++i) {
            if (data[size + i] != kUntouched) return false;
        }
        return true;
    }
    uint32_t size;
    uint8_t* data;
};

// 0xAB in every byte makes any field the getter leaves unwritten stand out. `size` must hold the
// structure's length: a smaller value is refused.
OxmClipLayout emptyLayout() {
    OxmClipLayout layout;
    std::memset(&layout, 0xAB, sizeof layout);
    layout.size = sizeof layout;
    return layout;
}

// A chunkBytes entry of 0 marks a role as absent, and the layout must then report zero lines and
// offset.
struct ClipCase {
    const char* name;
    std::vector<Descriptor> descriptors;
    // Expected per role (video 1, video 2, key 1, key 2, audio): chunk bytes, 0 for absent.
    uint32_t chunkBytes[5];
    uint32_t lines;
};

class ClipLayouts : public ::testing::TestWithParam<ClipCase> {
protected:
    TempDir dir;
    std::string path = dir.file("take.oxm");
};

// dataStart is moved to 1024 so record positions must come from the layout. The class getter and
// the path getter must agree byte for byte.
TEST_P(ClipLayouts, SayWhatAFrameTransferMoves) {
    const ClipCase& c = GetParam();
    ClipLayout fixture;
    fixture.descriptors = c.descriptors;
    fixture.dataStart = 1024;  // not the builder's 512: the layout must say where records start
    writeClip(path, fixture, 3);

    OxmFile clip(path.c_str());
    OxmClipLayout layout = emptyLayout();
    ASSERT_TRUE(OxmFile_GetLayout(clip, &layout));
    EXPECT_EQ(layout.size, sizeof layout);
    EXPECT_EQ(layout.recordBytes, fixture.recordSize());
    EXPECT_EQ(layout.dataStart, 1024u);
    OxmClipLayout byName = emptyLayout();
    ASSERT_TRUE(GetOxmLayout(path.c_str(), &byName));
    EXPECT_EQ(std::memcmp(&byName, &layout, sizeof layout), 0) << "the class and the flat call differ";

    // Descriptor i of the fixture takes role i here: the cases list roles in order.
    const uint32_t lineBytes[5] = {1440, 1440, 720, 720, 0};
    const uint32_t frame = 2;
    std::vector<std::unique_ptr<GuardedBuffer>> buffers;
    void* given[5] = {};
    size_t descriptor = 0;
    std::vector<size_t> descriptorOf(5, 0);
    // Absent roles push an empty slot so that buffers[r] stays aligned with role r. `descriptor`
    // advances only for present roles, so each present role's offset is the chunk offset of the
    // next fixture descriptor. Audio (role 4) reports no lines.
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        const OxmStreamLayout& s = layout.streams[r];
        EXPECT_EQ(s.present, c.chunkBytes[r] != 0 ? 1u : 0u);
        EXPECT_EQ(s.chunkBytes, c.chunkBytes[r]);
        if (c.chunkBytes[r] == 0) {
            EXPECT_EQ(s.lines, 0u);
            EXPECT_EQ(s.offsetInRecord, 0u);
            buffers.emplace_back();
            continue;
        }
        descriptorOf[r] = descriptor;
        EXPECT_EQ(s.offsetInRecord, fixture.chunkOffset(descriptor++));
        EXPECT_EQ(s.lines, r == 4 ? 0u : c.lines);
        EXPECT_EQ(s.bytesPerLine, lineBytes[r]);
        buffers.emplace_back(new GuardedBuffer(s.chunkBytes));
        given[r] = buffers.back()->data;
    }
    // All roles move in one call for frame 2. Absent roles pass null buffers, so their flags are
    // never checked.
    bool done[5] = {};
    clip.ReadData(frame, given[0], &done[0], given[1], &done[1], given[2], &done[2], given[3], &done[3], given[4],
                  &done[4]);
    const std::vector<uint8_t> file = readWholeFile(path);
    // Each buffer must match the file at dataStart + frame x recordBytes + offsetInRecord, that is
    // 1024 + 2 x recordBytes + offset here, and its guard must be intact.
    for (int r = 0; r < 5; ++r) {
        if (given[r] == nullptr) continue;
        SCOPED_TRACE(r);
        EXPECT_TRUE(done[r]);
        const OxmStreamLayout& s = layout.streams[r];
        const size_t at = layout.dataStart + size_t{frame} * layout.recordBytes + s.offsetInRecord;
        EXPECT_EQ(std::memcmp(buffers[r]->data, file.data() + at, s.chunkBytes), 0);
        EXPECT_TRUE(buffers[r]->guardIntact()) << "the transfer moved more than chunkBytes";
    }
}

// Each case's name becomes the test's suffix. audio_only expects zero lines because no picture
// role is present.
INSTANTIATE_TEST_SUITE_P(
    Clips, ClipLayouts,
    ::testing::Values(
        ClipCase{"video240_audio", {videoField(240), videoField(240), audioStream()},
                 {kVideo240, kVideo240, 0, 0, kAudio525}, 240},
        ClipCase{"video243_key_audio", {videoField(243), videoField(243), keyField(243), keyField(243), audioStream()},
                 {kVideo243, kVideo243, kKey243, kKey243, kAudio525}, 243},
        ClipCase{"video288_key", {videoField(288), videoField(288), keyField(288), keyField(288)},
                 {kVideo288, kVideo288, kKey288, kKey288, 0}, 288},
        ClipCase{"video288_audio625", {videoField(288), videoField(288), audioStream(kAudio625)},
                 {kVideo288, kVideo288, 0, 0, kAudio625}, 288},
        ClipCase{"audio_only", {audioStream()}, {0, 0, 0, 0, kAudio525}, 0},
        ClipCase{"video243_one_field", {videoField(243)}, {kVideo243, 0, 0, 0, 0}, 243}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

class Layouts : public ::testing::Test {
protected:
    TempDir dir;
};

// A Targa of 32 bits (alpha as the key) and a netpbm grey map, made byte by
// byte: a still delivers width x height x 2 bytes of video and width x
// height of key, and the layout says so.
TEST_F(Layouts, OfStillsSayTheWholePicture) {
    struct StillCase {
        std::string name;
        std::vector<uint8_t> bytes;
        uint32_t width, height;
        bool alpha;
    };
    // 24 pixels of four bytes follow the header, the fourth being 10 x i, so the last pixel's
    // alpha is 10 x 23 = 230.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 4, 0, 32, 0x28};
    for (int i = 0; i < 6 * 4; ++i) tga.insert(tga.end(), {0x40, 0x80, 0xC0, static_cast<uint8_t>(10 * i)});
    // Eight grey samples of 30 x i follow the header.
    std::vector<uint8_t> pgm = {'P', '5', '\n', '4', ' ', '2', '\n', '2', '5', '5', '\n'};
    for (int i = 0; i < 4 * 2; ++i) pgm.push_back(static_cast<uint8_t>(30 * i));
    const StillCase cases[] = {{"alpha.tga", tga, 6, 4, true}, {"grey.pgm", pgm, 4, 2, false}};
    for (const StillCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        writeWholeFile(path, c.bytes);
        OxmClipLayout layout = emptyLayout();
        ASSERT_TRUE(GetOxmLayout(path.c_str(), &layout)) << OxmLib_LastError();
        // Stills have no records, so recordBytes and dataStart are 0. Video is two bytes per
        // pixel: the 6 x 4 Targa gives 48 bytes at 12 per line, and its key 24 bytes.
        EXPECT_EQ(layout.recordBytes, 0u);
        EXPECT_EQ(layout.dataStart, 0u);
        const OxmStreamLayout& video = layout.streams[0];
        EXPECT_EQ(video.present, 1u);
        EXPECT_EQ(video.chunkBytes, c.width * c.height * 2);
        EXPECT_EQ(video.lines, c.height);
        EXPECT_EQ(video.bytesPerLine, c.width * 2);
        const OxmStreamLayout& key = layout.streams[2];
        EXPECT_EQ(key.present, c.alpha ? 1u : 0u);
        EXPECT_EQ(key.chunkBytes, c.alpha ? c.width * c.height : 0u);
        for (int r : {1, 3, 4}) EXPECT_EQ(layout.streams[r].present, 0u);

        GuardedBuffer picture(video.chunkBytes);
        // Without alpha a one-byte buffer is still built, but null is passed in its place.
        GuardedBuffer alpha(c.alpha ? key.chunkBytes : 1);
        ASSERT_TRUE(ReadOxmFile(path.c_str(), 0, picture.data, nullptr, c.alpha ? alpha.data : nullptr, nullptr,
                                nullptr, false))
            << OxmLib_LastError();
        EXPECT_TRUE(picture.guardIntact());
        // The picture's last pixel pair was delivered: its luma is no guard byte.
        EXPECT_NE(picture.data[video.chunkBytes - 1], kUntouched);
        if (c.alpha) {
            EXPECT_TRUE(alpha.guardIntact());
            EXPECT_EQ(alpha.data[key.chunkBytes - 1], 10 * 23);
        }
        // Releases the still opened by path.
        CloseOxmFile(path.c_str());
    }
}

// Each refusal sets its error code and leaves the caller's structure exactly as it was. The cases
// are a size 8 bytes short, a null pointer and a file that is no clip.
TEST_F(Layouts, RefuseWhatTheyCannotFillAndMoveNothing) {
    const std::string path = dir.file("take.oxm");
    ClipLayout fixture;
    fixture.descriptors = {videoField(240), videoField(240)};
    writeClip(path, fixture, 1);
    OxmClipLayout shorter = emptyLayout();
    shorter.size = sizeof shorter - 8;
    const OxmClipLayout before = shorter;
    EXPECT_FALSE(GetOxmLayout(path.c_str(), &shorter));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
    EXPECT_EQ(std::memcmp(&shorter, &before, sizeof before), 0);
    EXPECT_FALSE(GetOxmLayout(path.c_str(), nullptr));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
    const std::string notes = dir.file("notes.txt");
    writeWholeFile(notes, std::vector<uint8_t>(100, 'x'));
    OxmClipLayout layout = emptyLayout();
    const OxmClipLayout untouched = layout;
    EXPECT_FALSE(GetOxmLayout(notes.c_str(), &layout));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_NOT_A_CLIP);
    EXPECT_EQ(std::memcmp(&layout, &untouched, sizeof layout), 0);

    // A later, longer structure is taken: ours is filled, the rest left.
    struct Longer {
        OxmClipLayout layout;
        uint8_t more[16];
    } longer;
    // The whole structure is filled with 0x5A and its size is set to the larger length. The getter
    // must keep that size, fill its own fields and leave the trailing 16 bytes alone.
    std::memset(&longer, 0x5A, sizeof longer);
    longer.layout.size = sizeof longer;
    ASSERT_TRUE(GetOxmLayout(path.c_str(), &longer.layout));
    EXPECT_EQ(longer.layout.size, sizeof longer);
    EXPECT_EQ(longer.layout.streams[0].chunkBytes, kVideo240);
    for (uint8_t b : longer.more) EXPECT_EQ(b, 0x5A);
    CloseOxmFile(path.c_str());
}

}  // namespace
