// A clip object opened by name holds one descriptor, with or without
// read-ahead, read-only or not, and its copies share it; where the file
// system takes unbuffered transfers that descriptor is unbuffered, and the
// few bytes of a sound read or write that its alignment does not meet still
// move exactly, leaving it unbuffered and its neighbours untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "file_descriptors.h"
#include "temp_dir.h"

namespace {

using oxmtest::ClipLayout;
using oxmtest::fileSystemTakesDirect;
using oxmtest::flagsOfDescriptorsOn;

class OneDescriptor : public ::testing::Test {
protected:
    void SetUp() override {
        layout.descriptors = {oxmtest::videoField(16), oxmtest::videoField(16), oxmtest::keyField(16),
                              oxmtest::keyField(16), oxmtest::audioStream()};
        oxmtest::writeClip(path, layout, kFrames);
        file = oxmtest::readWholeFile(path);
    }
    uint64_t at(uint32_t frame, size_t d) const {
        return layout.dataStart + uint64_t{frame} * layout.recordSize() + layout.chunkOffset(d);
    }
    // Reads `frames` frames in sequence, so that read-ahead takes its
    // buffers and keeps frames in flight; true when each holds the file's
    // bytes.
    bool readInSequence(OxmFile& clip, uint32_t frames) {
        std::vector<std::vector<uint8_t>> b;
        for (const oxmtest::Descriptor& d : layout.descriptors) b.emplace_back(d.chunkSize);
        for (uint32_t f = 0; f < frames; ++f) {
            bool done[5] = {};
            clip.ReadData(f, b[0].data(), &done[0], b[1].data(), &done[1], b[2].data(), &done[2], b[3].data(),
                          &done[3], b[4].data(), &done[4]);
            for (size_t d = 0; d < 5; ++d) {
                if (!done[d] || std::memcmp(b[d].data(), file.data() + at(f, d), b[d].size()) != 0) return false;
            }
        }
        return true;
    }

    static constexpr uint32_t kFrames = 8;
    oxmtest::TempDir dir;
    std::string path = dir.file("one.oxm");
    ClipLayout layout;
    std::vector<uint8_t> file;
};

TEST_F(OneDescriptor, AClipOpenedByNameHoldsOneDescriptor) {
    const bool direct = fileSystemTakesDirect(path);
    struct Case {
        const char* what;
        OXMLIB_OPEN mode;
        uint32_t readAhead;
    } cases[] = {
        {"read-write, no read-ahead", OXMLIB_OPEN_READ_WRITE, 0},
        {"read-write, read-ahead 2", OXMLIB_OPEN_READ_WRITE, 2},
        {"read-only, no read-ahead", OXMLIB_OPEN_READ, 0},
        {"read-only, read-ahead 8", OXMLIB_OPEN_READ, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = oxmtest::openDescriptorCount();
        {
            OxmFile clip(path.c_str(), c.mode);
            EXPECT_EQ(oxmtest::openDescriptorCount(), before + 1);
            ASSERT_TRUE(OxmFile_SetReadAhead(clip, c.readAhead));
            ASSERT_TRUE(readInSequence(clip, kFrames)) << OxmLib_LastError();
            EXPECT_EQ(oxmtest::openDescriptorCount(), before + 1);
            const std::vector<unsigned long> flags = flagsOfDescriptorsOn(path);
            ASSERT_EQ(flags.size(), 1u);
            EXPECT_EQ((flags[0] & O_DIRECT) != 0, direct);
            EXPECT_EQ(flags[0] & O_ACCMODE, c.mode == OXMLIB_OPEN_READ ? unsigned{O_RDONLY} : unsigned{O_RDWR});
            OxmFile copy(clip);
            ASSERT_TRUE(OxmFile_SetReadAhead(copy, c.readAhead));
            ASSERT_TRUE(readInSequence(copy, kFrames)) << OxmLib_LastError();
            EXPECT_EQ(oxmtest::openDescriptorCount(), before + 1);
        }
        EXPECT_EQ(oxmtest::openDescriptorCount(), before);
    }
}

// Sound samples lie 16 bytes into their chunk, 8 bytes each: off every
// sector. Read and written through the one unbuffered descriptor they move
// exactly, the bytes around them stay, and the descriptor stays unbuffered.
TEST_F(OneDescriptor, SamplesOffTheSectorsMoveThroughTheUnbufferedDescriptor) {
    if (!fileSystemTakesDirect(path)) GTEST_SKIP() << "this file system refuses O_DIRECT";
    OxmFile clip(path.c_str());
    ASSERT_TRUE(OxmFile_SetReadAhead(clip, 2));
    ASSERT_TRUE(readInSequence(clip, 3));
    constexpr uint32_t kFirst = 37, kCount = 5;
    const uint64_t sampleAt = at(0, 4) + 16 + 8 * uint64_t{kFirst};
    std::vector<uint8_t> got(8 * kCount, 0xEE);
    ASSERT_TRUE(clip.ReadAudioSamples_32(kFirst, kCount, got.data())) << OxmLib_LastError();
    EXPECT_EQ(0, std::memcmp(got.data(), file.data() + sampleAt, got.size()));

    std::vector<uint8_t> put(8 * kCount);
    for (size_t i = 0; i < put.size(); ++i) put[i] = static_cast<uint8_t>(0xA0 + i);
    ASSERT_TRUE(clip.WriteAudioSamples_32(kFirst, kCount, put.data())) << OxmLib_LastError();
    const std::vector<unsigned long> flags = flagsOfDescriptorsOn(path);
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_NE(flags[0] & O_DIRECT, 0u) << "the write left the descriptor buffered";

    std::vector<uint8_t> want = file;
    std::memcpy(want.data() + sampleAt, put.data(), put.size());
    EXPECT_EQ(oxmtest::readWholeFile(path), want);
    // Read back through the object, as a frame (unbuffered) and as samples.
    ASSERT_TRUE(clip.ReadAudioSamples_32(kFirst, kCount, got.data()));
    EXPECT_EQ(got, put);
    file = want;
    EXPECT_TRUE(readInSequence(clip, 2));
}

}  // namespace
