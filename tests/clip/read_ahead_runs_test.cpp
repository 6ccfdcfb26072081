// Which frames read-ahead sends to the disk: a player that jumps has the
// frames after its landing on their way with its first read there, while a
// caller that reads here and there never has a frame read that it did not
// ask for; on a device of 4096-byte sectors (the seam's answer faked) every
// read, ahead or not, keeps to that grid. Every read of the file is seen as
// it finishes (the run hook); destroying the object lets every read in
// flight finish first.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "fault_control.h"
#include "file_descriptors.h"
#include "temp_dir.h"

namespace {

constexpr uint32_t kFrames = 40;

class ReadAheadRuns : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("OXM_DISABLE_IO_URING");
        layout.descriptors = {oxmtest::videoField(16), oxmtest::videoField(16), oxmtest::keyField(16),
                              oxmtest::keyField(16), oxmtest::audioStream()};
        oxmtest::writeClip(path, layout, kFrames);
        for (const oxmtest::Descriptor& d : layout.descriptors) buffers.emplace_back(d.chunkSize);
        oxm::platform::setRunHook(
            [](void* context, bool read, uint64_t position, uint64_t bytes) {
                auto* self = static_cast<ReadAheadRuns*>(context);
                // A span around larger sectors reaches past its record at
                // either end by less than a sector; its middle is inside it.
                const uint64_t middle = position + bytes / 2;
                if (!read || middle < self->layout.dataStart) return;  // the header
                std::lock_guard<std::mutex> guard(self->lock);
                self->framesRead.insert(static_cast<uint32_t>((middle - self->layout.dataStart) /
                                                              self->layout.recordSize()));
                if (position % 4096 != 0 || bytes % 4096 != 0) self->offTheLargerGrid = true;
            },
            this);
    }
    void TearDown() override {
        oxm::platform::setRunHook(nullptr, nullptr);
        oxm::platform::disarmFaults();
    }
    // The clip, opened as if on a device whose sectors are `sector` bytes.
    std::unique_ptr<OxmFile> open(int64_t sector) {
        if (sector != 512) oxm::platform::armFault(oxm::platform::FaultPoint::Alignment, 0, sector, 1u << 30);
        auto clip = std::make_unique<OxmFile>(path.c_str());
        oxm::platform::disarmFaults();
        return clip;
    }

    // Reads every part of each frame in turn; all must come back done.
    void read(OxmFile& clip, std::initializer_list<uint32_t> frames) {
        for (uint32_t frame : frames) {
            bool done[5] = {};
            clip.ReadData(frame, buffers[0].data(), &done[0], buffers[1].data(), &done[1], buffers[2].data(),
                          &done[2], buffers[3].data(), &done[3], buffers[4].data(), &done[4]);
            for (bool d : done) ASSERT_TRUE(d) << "frame " << frame << ": " << OxmLib_LastError();
        }
    }
    // The frames the disk was asked for, once every read has finished.
    std::set<uint32_t> framesReadBy(std::unique_ptr<OxmFile> clip) {
        clip.reset();
        std::lock_guard<std::mutex> guard(lock);
        return framesRead;
    }
    static std::set<uint32_t> range(uint32_t first, uint32_t end) {
        std::set<uint32_t> frames;
        for (uint32_t f = first; f < end; ++f) frames.insert(f);
        return frames;
    }

    oxmtest::TempDir dir;
    std::string path = dir.file("runs.oxm");
    oxmtest::ClipLayout layout;
    std::vector<std::vector<uint8_t>> buffers;
    std::mutex lock;
    std::set<uint32_t> framesRead;
    bool offTheLargerGrid = false;  // a read left the 4096-byte grid
};

// Played from 0 to 3 with read-ahead 8 (frames 2 to 11 then read ahead),
// then a jump to 20: its first read there starts 21 to 28. A second jump,
// to 5, right after it (the read of 20 was not served from read-ahead)
// starts nothing more. On 4096-byte sectors the same frames are read, each
// in one span on that grid, and every frame holds the file's bytes.
TEST_F(ReadAheadRuns, AJumpWhilePlayingStartsTheFramesAfterTheLanding) {
    std::set<uint32_t> expected = range(0, 12);
    for (uint32_t f : range(20, 29)) expected.insert(f);
    for (int64_t sector : {512, 4096}) {
        SCOPED_TRACE(std::to_string(sector) + "-byte sectors");
        if (sector != 512 && !oxmtest::fileSystemTakesDirect(path)) GTEST_SKIP() << "this file system refuses O_DIRECT";
        framesRead.clear();
        offTheLargerGrid = false;
        auto clip = open(sector);
        ASSERT_TRUE(OxmFile_SetReadAhead(*clip, 8));
        read(*clip, {0, 1, 2, 3, 20, 5});
        EXPECT_EQ(framesReadBy(std::move(clip)), expected);
        if (sector == 4096) {
            EXPECT_FALSE(offTheLargerGrid);
        }
    }
}

// Every frame in order on 4096-byte sectors, read-ahead serving all but the
// first two, each byte the file's.
TEST_F(ReadAheadRuns, FramesReadAheadOnLargerSectorsHoldTheFilesBytes) {
    if (!oxmtest::fileSystemTakesDirect(path)) GTEST_SKIP() << "this file system refuses O_DIRECT";
    const std::vector<uint8_t> file = oxmtest::readWholeFile(path);
    auto clip = open(4096);
    ASSERT_TRUE(OxmFile_SetReadAhead(*clip, 8));
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        for (std::vector<uint8_t>& b : buffers) std::fill(b.begin(), b.end(), 0xEE);
        read(*clip, {frame});
        const uint64_t record = layout.dataStart + uint64_t{frame} * layout.recordSize();
        for (size_t r = 0; r < buffers.size(); ++r) {
            ASSERT_EQ(0, std::memcmp(buffers[r].data(), file.data() + record + layout.chunkOffset(r), buffers[r].size()))
                << "frame " << frame << " part " << r;
        }
    }
    clip.reset();
    EXPECT_FALSE(offTheLargerGrid);
}

// Played to the end with read-ahead 8: nothing past the last frame goes to
// the disk. Records then added to the file (a clip that grows) are read
// ahead again once a read after them starts, and hold the file's bytes.
TEST_F(ReadAheadRuns, ReadAheadStopsWhereTheFileEnds) {
    const std::vector<uint8_t> grown = [&] {
        oxmtest::writeClip(path, layout, kFrames + 4);
        return oxmtest::readWholeFile(path);
    }();
    const uint64_t end = layout.dataStart + uint64_t{kFrames} * layout.recordSize();
    ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(end)));
    framesRead.clear();
    auto clip = open(512);
    ASSERT_TRUE(OxmFile_SetReadAhead(*clip, 8));
    read(*clip, {kFrames - 4, kFrames - 3, kFrames - 2, kFrames - 1});
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(framesRead, range(kFrames - 4, kFrames));
    }
    {
        std::ofstream tail(path, std::ios::binary | std::ios::app);
        tail.write(reinterpret_cast<const char*>(grown.data() + end), static_cast<std::streamsize>(grown.size() - end));
    }
    for (uint32_t frame = kFrames; frame < kFrames + 4; ++frame) {
        read(*clip, {frame});
        const uint64_t record = layout.dataStart + uint64_t{frame} * layout.recordSize();
        for (size_t r = 0; r < buffers.size(); ++r) {
            ASSERT_EQ(0, std::memcmp(buffers[r].data(), grown.data() + record + layout.chunkOffset(r), buffers[r].size()))
                << "frame " << frame << " part " << r;
        }
    }
    EXPECT_EQ(framesReadBy(std::move(clip)), range(kFrames - 4, kFrames + 4));
}

// Read-ahead on, but never two frames in a row: no frame is read that was
// not asked for, at any depth.
TEST_F(ReadAheadRuns, ACallerThatReadsHereAndThereGetsNothingReadAhead) {
    for (uint32_t depth : {1u, 2u, 8u}) {
        SCOPED_TRACE("read-ahead " + std::to_string(depth));
        framesRead.clear();
        auto clip = open(512);
        ASSERT_TRUE(OxmFile_SetReadAhead(*clip, depth));
        read(*clip, {17, 3, 30, 9, 0, 25});
        EXPECT_EQ(framesReadBy(std::move(clip)), (std::set<uint32_t>{0, 3, 9, 17, 25, 30}));
    }
}

}  // namespace
