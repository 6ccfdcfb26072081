// Whole-frame reads and writes, checked against the file's own bytes, and
// cutting.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "allocation_hooks.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;

ClipLayout fullClip() {
    ClipLayout l;
    l.descriptors = {videoField(243), videoField(243), keyField(243), keyField(243), audioStream()};
    return l;
}

// Fixture with a four-frame clip of the full layout, written afresh before each test. The member
// order matters: dir is declared before path, so dir.file runs on a TempDir that is already built.
class FrameTransfer : public ::testing::Test {
protected:
    void SetUp() override { writeClip(path, layout, 4); }
    TempDir dir;
    std::string path = dir.file("clip.oxm");
    ClipLayout layout = fullClip();
};

// Frame 3 is the last of the four. Each role's bytes are checked against the file at dataStart + 3
// * recordSize + chunkOffset(role), so the test also proves where each role sits in the record.
TEST_F(FrameTransfer, ReadsEveryRoleFromItsPlaceInTheRecord) {
    OxmFile clip(path.c_str());
    const uint32_t sizes[] = {kVideo243, kVideo243, kKey243, kKey243, kAudio525};
    std::vector<std::unique_ptr<AlignedBuffer>> bufs;
    for (uint32_t s : sizes) bufs.push_back(std::make_unique<AlignedBuffer>(s));
    bool done[5] = {false, false, false, false, false};
    clip.ReadData(3, bufs[0]->data, &done[0], bufs[1]->data, &done[1], bufs[2]->data, &done[2], bufs[3]->data,
                  &done[3], bufs[4]->data, &done[4]);
    const std::vector<uint8_t> file = readWholeFile(path);
    for (size_t r = 0; r < 5; ++r) {
        EXPECT_TRUE(done[r]) << "role " << r;
        const size_t at = layout.dataStart + 3ull * layout.recordSize() + layout.chunkOffset(r);
        EXPECT_EQ(0, std::memcmp(bufs[r]->data, file.data() + at, sizes[r])) << "role " << r;
        // The byte right after each chunk is expected to still hold 0xEE, which catches a read
        // that spills past the role's chunk size.
        EXPECT_EQ(bufs[r]->data[sizes[r]], 0xEE) << "wrote past the chunk of role " << r;
    }
    // The audio chunk starts with the tag "AS48", as the sound chunk headers in the other tests
    // do.
    EXPECT_EQ(std::memcmp(bufs[4]->data, "AS48", 4), 0);
}

// The clip here has no key fields. It checks that one role's failure never drags down the others,
// and that a null buffer and a null flag are handled apart.
TEST_F(FrameTransfer, ReportsEachRoleOnItsOwn) {
    ClipLayout noKey;
    noKey.descriptors = {videoField(240), videoField(240), audioStream()};
    writeClip(path, noKey, 2);
    OxmFile clip(path.c_str());
    AlignedBuffer v1(kVideo240), v2(kVideo240), k1(kKey240), au(kAudio525);

    // All null: false everywhere, no transfer.
    bool d[5] = {true, true, true, true, true};
    clip.ReadData(0, nullptr, &d[0], nullptr, &d[1], nullptr, &d[2], nullptr, &d[3], nullptr, &d[4]);
    for (bool b : d) EXPECT_FALSE(b);

    // A role the clip lacks fails alone; a null result pointer still transfers.
    clip.ReadData(1, v1.data, &d[0], v2.data, nullptr, k1.data, &d[2], nullptr, &d[3], au.data, &d[4]);
    EXPECT_TRUE(d[0]);
    EXPECT_FALSE(d[2]);
    EXPECT_FALSE(d[3]);
    EXPECT_TRUE(d[4]);
    EXPECT_EQ(v2.data[77], pictureByte(1, 1, 77));
    EXPECT_EQ(k1.data[0], 0xEE);

    // Wholly beyond the end of the file.
    clip.ReadData(2, v1.data, &d[0], v2.data, &d[1], nullptr, nullptr, nullptr, nullptr, au.data, &d[4]);
    EXPECT_FALSE(d[0]);
    EXPECT_FALSE(d[1]);
    EXPECT_FALSE(d[4]);
}

TEST_F(FrameTransfer, RecordCutShortReadsFalseForWhatIsMissing) {
    std::vector<uint8_t> all = readWholeFile(path);
    // Frame 3's record is cut to the full video field 1 plus 512 bytes of video field 2. The key
    // chunk at chunkOffset(2) is gone, and the frame count drops to the three whole records.
    all.resize(layout.dataStart + 3ull * layout.recordSize() + kVideo243 + 512);
    writeWholeFile(path, all);
    OxmFile clip(path.c_str());
    EXPECT_EQ(clip.GetNoFrames(), 3u);
    AlignedBuffer v1(kVideo243), k1(kKey243);
    bool d1 = false, dk = true;
    clip.ReadData(3, v1.data, &d1, nullptr, nullptr, k1.data, &dk, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(d1);
    EXPECT_FALSE(dk);
}

// Writing frame 9 of a four-frame clip extends the file by whole records. Passing a flag without a
// buffer (video 2) yields false, and passing neither (key 1) is skipped.
TEST_F(FrameTransfer, WritesLandWhereReadsFindThemAndRaiseTheCount) {
    OxmFile clip(path.c_str());
    EXPECT_EQ(clip.GetNoFrames(), 4u);
    AlignedBuffer v(kVideo243), k(kKey243), a(kAudio525);
    for (size_t i = 0; i < kVideo243; ++i) v.data[i] = uint8_t(i * 13 + 1);
    for (size_t i = 0; i < kKey243; ++i) k.data[i] = uint8_t(i * 3 + 2);
    std::memset(a.data, 0x5A, kAudio525);
    putSoundHeader(a.data, 1602);  // frame 9's count in the cadence
    bool d[5] = {};
    clip.WriteData(9, v.data, &d[0], nullptr, &d[1], nullptr, nullptr, k.data, &d[3], a.data, &d[4]);
    EXPECT_TRUE(d[0]);
    EXPECT_FALSE(d[1]);
    EXPECT_TRUE(d[3]);
    EXPECT_TRUE(d[4]);
    EXPECT_EQ(clip.GetNoFrames(), 10u);

    const std::vector<uint8_t> file = readWholeFile(path);
    const uint64_t rec = layout.dataStart + 9ull * layout.recordSize();
    // The file ends exactly after record 9, so frames 4 to 8 are created as gaps.
    EXPECT_EQ(file.size(), rec + layout.recordSize());
    EXPECT_EQ(0, std::memcmp(file.data() + rec, v.data, kVideo243));
    EXPECT_EQ(0, std::memcmp(file.data() + rec + layout.chunkOffset(3), k.data, kKey243));
    // Key field 1 was not given: its chunk is still a hole of zeros.
    EXPECT_EQ(file[rec + layout.chunkOffset(2) + 100], 0);

    // A fresh object counts from the file; a lower write keeps the count.
    OxmFile fresh(path.c_str());
    EXPECT_EQ(fresh.GetNoFrames(), 10u);
    // An all-null write still counts as a write to frame 2. Being below the count, it leaves the
    // count at 10.
    fresh.WriteData(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(fresh.GetNoFrames(), 10u);
}

// The file holds 20 frames, but writing frame 9 sets the count to 10. The object takes the count
// from the write alone instead of counting the records on disk.
TEST_F(FrameTransfer, WriteRaisesAnUnknownCountWithoutLookingAtTheFile) {
    ClipLayout videoOnly;
    videoOnly.descriptors = {videoField(240), videoField(240)};
    writeClip(path, videoOnly, 20);
    OxmFile clip(path.c_str());
    clip.WriteData(9, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(clip.GetNoFrames(), 10u);
}

// Buffers at any address (a vector's, one from new, one three bytes past a
// page) move exactly the chunk's bytes, like an aligned buffer; after the
// first such transfer no more memory is asked for.
TEST_F(FrameTransfer, AnyBufferMovesExactlyTheChunk) {
    OxmFile clip(path.c_str());
    const std::vector<uint8_t> before = readWholeFile(path);
    // The video buffer is a vector with one guard byte of 0xEE on each side. The chunk is read at
    // offset 1, so it is off any alignment the library might prefer.
    std::vector<uint8_t> video(kVideo243 + 2, 0xEE);
    std::unique_ptr<uint8_t[]> key(new uint8_t[kKey243 + 2]);
    std::memset(key.get(), 0xEE, kKey243 + 2);
    // The audio target is placed three bytes into an aligned buffer, making it deliberately
    // misaligned.
    AlignedBuffer audio(kAudio525 + 8);
    bool d[3] = {};
    clip.ReadData(2, video.data() + 1, &d[0], nullptr, nullptr, key.get() + 1, &d[1], nullptr, nullptr,
                  audio.data + 3, &d[2]);
    const uint64_t rec = layout.dataStart + 2ull * layout.recordSize();
    EXPECT_TRUE(d[0] && d[1] && d[2]);
    EXPECT_EQ(0, std::memcmp(video.data() + 1, before.data() + rec, kVideo243));
    EXPECT_EQ(0, std::memcmp(key.get() + 1, before.data() + rec + layout.chunkOffset(2), kKey243));
    EXPECT_EQ(0, std::memcmp(audio.data + 3, before.data() + rec + layout.chunkOffset(4), kAudio525));
    EXPECT_EQ(video.front(), 0xEE);
    EXPECT_EQ(video.back(), 0xEE);
    EXPECT_EQ(key[kKey243 + 1], 0xEE);
    EXPECT_EQ(audio.data[kAudio525 + 3], 0xEE);

    for (size_t i = 0; i < kVideo243; ++i) video[1 + i] = uint8_t(i * 7 + 5);
    // The allocation counter is sampled only after the first misaligned transfer. Any buffer set
    // up by that first transfer is allowed; the loop below must add none.
    const uint64_t allocations = oxmtest::allocationsMade.load();
    for (uint32_t frame = 0; frame < 4; ++frame) {
        clip.WriteData(frame, video.data() + 1, &d[0], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr);
        EXPECT_TRUE(d[0]) << "frame " << frame;
        clip.ReadData(frame, nullptr, nullptr, video.data(), &d[1], nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
        EXPECT_TRUE(d[1]) << "frame " << frame;
        for (size_t i = 0; i < kVideo243; ++i) video[1 + i] = uint8_t(i * 7 + 5);
    }
    EXPECT_EQ(oxmtest::allocationsMade.load(), allocations) << "a transfer allocated";
    const std::vector<uint8_t> after = readWholeFile(path);
    for (uint32_t frame = 0; frame < 4; ++frame) {
        // Every frame's video field 1 chunk must now hold the pattern written through the
        // one-byte-offset buffer.
        EXPECT_EQ(0, std::memcmp(after.data() + layout.dataStart + frame * uint64_t{layout.recordSize()},
                                 video.data() + 1, kVideo243))
            << "frame " << frame;
    }
    // A second clip object on the file, opened afresh, sees what was written.
    OxmFile again(path.c_str());
    AlignedBuffer check(kVideo243);
    again.ReadData(3, check.data, &d[0], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(0, std::memcmp(check.data, video.data() + 1, kVideo243));
}

// WriteData on frame 9 raises the cached count to 10. CutOxm(3) then truncates the file to three
// records, yet GetNoFrames still reports the cached 10.
TEST_F(FrameTransfer, CutKeepsWholeRecordsAndTheCachedCount) {
    OxmFile clip(path.c_str());
    EXPECT_EQ(clip.GetNoFrames(), 4u);
    clip.WriteData(9, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(clip.CutOxm(3));
    EXPECT_EQ(fileSizeOf(path), layout.dataStart + 3ull * layout.recordSize());
    EXPECT_EQ(clip.GetNoFrames(), 10u);
    ASSERT_TRUE(clip.CutOxm(0));
    EXPECT_EQ(fileSizeOf(path), layout.dataStart);
    // Cutting beyond the end lengthens the file to that record's start.
    ASSERT_TRUE(clip.CutOxm(2));
    EXPECT_EQ(fileSizeOf(path), layout.dataStart + 2ull * layout.recordSize());
}

TEST_F(FrameTransfer, CutStartsAtTheFirstPresentRole) {
    // Audio first in the record, then one video field: the cut is placed
    // at the video chunk, keeping the audio of the cut record.
    ClipLayout l;
    l.descriptors = {audioStream(), videoField(240)};
    writeClip(path, l, 3);
    OxmFile clip(path.c_str());
    ASSERT_TRUE(clip.CutOxm(1));
    // Expected size: dataStart + one full record + kAudio525. The cut at frame 1 falls after that
    // record's audio chunk, at the start of its video chunk.
    EXPECT_EQ(fileSizeOf(path), l.dataStart + l.recordSize() + kAudio525);
}

}  // namespace

namespace {

// Unlike the test above, the counter is sampled before the first transfer here. Eight rounds cycle
// frames 0 to 3 twice, writing back each frame's bytes right after reading them, and no allocation
// at all is allowed.
TEST_F(FrameTransfer, FrameTransfersAllocateNothing) {
    OxmFile clip(path.c_str());
    const uint32_t sizes[] = {kVideo243, kVideo243, kKey243, kKey243, kAudio525};
    std::vector<std::unique_ptr<AlignedBuffer>> bufs;
    for (uint32_t s : sizes) bufs.push_back(std::make_unique<AlignedBuffer>(s));
    bool d[5];
    const uint64_t before = oxmtest::allocationsMade.load();
    for (uint32_t f = 0; f < 8; ++f) {
        clip.ReadData(f % 4, bufs[0]->data, &d[0], bufs[1]->data, &d[1], bufs[2]->data, &d[2], bufs[3]->data, &d[3],
                      bufs[4]->data, &d[4]);
        EXPECT_TRUE(d[0] && d[1] && d[2] && d[3] && d[4]);
        clip.WriteData(f % 4, bufs[0]->data, &d[0], bufs[1]->data, &d[1], bufs[2]->data, &d[2], bufs[3]->data, &d[3],
                       bufs[4]->data, &d[4]);
        EXPECT_TRUE(d[0] && d[1] && d[2] && d[3] && d[4]);
    }
    EXPECT_EQ(oxmtest::allocationsMade.load(), before);
}

}  // namespace
