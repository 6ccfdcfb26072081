// Read-ahead changes when the disk is read, never what a call returns: every
// read below is checked against the bytes the fixture wrote, or against the
// failure the same read gives without read-ahead.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OxmFile.h"
#include "flat_fixture.h"
#include "temp_dir.h"

namespace {

using flattest::clipLayout;
using flattest::expectedChunk;
using flattest::PoolBuffer;

constexpr uint32_t kFrames = 8;

// Five pool buffers, and a check of what they hold.
struct Frame : flattest::FrameParts {
    using FrameParts::FrameParts;
    // Every part holds what the fixture wrote for `frame`.
    void expectFrame(const oxmtest::ClipLayout& layout, uint32_t frame) const {
        for (size_t d = 0; d < 5; ++d) {
            EXPECT_EQ(parts[d]->bytesHeld(), expectedChunk(layout, d, frame)) << "frame " << frame << ", part " << d;
        }
    }
};

class ReadAhead : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("ahead.oxm");
        oxmtest::writeClip(path, layout, kFrames);
    }
    oxmtest::TempDir dir;
    std::string path;
    const oxmtest::ClipLayout layout = clipLayout(240, true, true, true);
};

// In order to the end and past it, then jumps back and forth: the same bytes,
// flags and failure texts at every depth.
TEST_F(ReadAhead, EveryDepthReadsWhatNoReadAheadReads) {
    const uint32_t order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 1, 1, 2, 6, 7, 0};
    for (uint32_t depth : {0u, 1u, 2u, 5u, 8u}) {
        SCOPED_TRACE(depth);
        OxmFile clip(path.c_str());
        ASSERT_TRUE(OxmFile_SetReadAhead(clip, depth));
        Frame frame(layout);
        for (uint32_t n : order) {
            frame.read(clip, n);
            if (n < kFrames) {
                EXPECT_TRUE(frame.allDone()) << n;
                frame.expectFrame(layout, n);
            } else {
                EXPECT_TRUE(frame.noneDone()) << n;
                EXPECT_NE(std::string(OxmLib_LastError()).find("frame " + std::to_string(n) + ", audio: the file ends 0"),
                          std::string::npos)
                    << OxmLib_LastError();
            }
        }
    }
}

// A frame is read ahead for the parts the last read asked for; a read that
// asks for more gets the rest from the disk.
TEST_F(ReadAhead, AReadThatAsksForOtherPartsGetsThemAll) {
    OxmFile clip(path.c_str());
    ASSERT_TRUE(OxmFile_SetReadAhead(clip, 2));
    Frame frame(layout);
    bool videoDone = false;
    clip.ReadData(0, frame.parts[0]->get(), &videoDone, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
    clip.ReadData(1, frame.parts[0]->get(), &videoDone, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
    EXPECT_TRUE(videoDone);
    frame.read(clip, 2);
    EXPECT_TRUE(frame.allDone());
    frame.expectFrame(layout, 2);
}

// Changes made after a frame was read ahead, through the object itself or a
// copy, by frame or by samples, or by cutting, are what the next read sees.
TEST_F(ReadAhead, WritesAndCutsAfterTheReadsStartedAreSeen) {
    const std::vector<uint8_t> ones(layout.descriptors[0].chunkSize, 0x5A);
    struct Case {
        const char* what;
        bool throughCopy;
        bool cut;
        bool samples;
    } cases[] = {
        {"frame written by the object", false, false, false},
        {"frame written by a copy", true, false, false},
        {"samples written by a copy", true, false, true},
        {"cut by the object", false, true, false},
        {"cut by a copy", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        oxmtest::writeClip(path, layout, kFrames);
        OxmFile clip(path.c_str());
        OxmFile copy(clip);
        OxmFile& changer = c.throughCopy ? copy : clip;
        ASSERT_TRUE(OxmFile_SetReadAhead(clip, 2));
        Frame frame(layout);
        frame.read(clip, 0);
        frame.read(clip, 1);  // frames 2 and 3 now in flight
        ASSERT_TRUE(frame.allDone());
        PoolBuffer changed(layout.descriptors[0].chunkSize);
        std::memcpy(changed.get(), ones.data(), ones.size());
        const int32_t sample[2] = {0x01020304, 0x05060708};
        if (c.cut) {
            ASSERT_TRUE(changer.CutOxm(2));
        } else if (c.samples) {
            ASSERT_TRUE(changer.WriteAudioSamples_32(static_cast<int64_t>(flattest::firstSampleOf(2)) + 5, 1,
                                                     reinterpret_cast<const unsigned char*>(sample)));
        } else {
            bool written = false;
            changer.WriteData(2, changed.get(), &written, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr);
            ASSERT_TRUE(written);
        }
        frame.read(clip, 2);
        if (c.cut) {
            EXPECT_TRUE(frame.noneDone());
            continue;
        }
        EXPECT_TRUE(frame.allDone());
        if (c.samples) {
            std::vector<uint8_t> audio = expectedChunk(layout, 4, 2);
            std::memcpy(audio.data() + 16 + 5 * 8, sample, sizeof sample);
            EXPECT_EQ(frame.parts[4]->bytesHeld(), audio);
        } else {
            EXPECT_EQ(frame.parts[0]->bytesHeld(), ones);
        }
        frame.read(clip, 3);
        EXPECT_TRUE(frame.allDone());
        frame.expectFrame(layout, 3);
    }
}

TEST_F(ReadAhead, RefusesDepthsAboveEightAndObjectsWithoutAClip) {
    OxmFile clip(path.c_str());
    EXPECT_TRUE(OxmFile_SetReadAhead(clip, 8));
    EXPECT_FALSE(OxmFile_SetReadAhead(clip, 9));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
    EXPECT_NE(std::string(OxmLib_LastError()).find("0 to 8"), std::string::npos) << OxmLib_LastError();
    OxmFile empty;
    EXPECT_FALSE(OxmFile_SetReadAhead(empty, 1));
    EXPECT_FALSE(SetOxmReadAhead(dir.file("missing.oxm").c_str(), 1));
    EXPECT_FALSE(SetOxmReadAhead(nullptr, 1));
}

// By name: the cached clip keeps its setting between calls and reads what
// the file holds; a close ends it.
TEST_F(ReadAhead, ByNameThroughTheCache) {
    ASSERT_TRUE(SetOxmReadAhead(path.c_str(), 2));
    EXPECT_FALSE(SetOxmReadAhead(path.c_str(), 9));
    Frame frame(layout);
    for (uint32_t n = 0; n < kFrames; ++n) {
        ASSERT_TRUE(ReadOxmFile(path.c_str(), n, frame.parts[0]->get(), frame.parts[1]->get(), frame.parts[2]->get(),
                                frame.parts[3]->get(), frame.parts[4]->get(), false));
        frame.expectFrame(layout, n);
        if (n == 3) {
            ASSERT_TRUE(CutOxmFile(path.c_str(), 5));
        }
        if (n == 4) {
            EXPECT_FALSE(ReadOxmFile(path.c_str(), 5, frame.parts[0]->get(), nullptr, nullptr, nullptr, nullptr, false));
            break;
        }
    }
    EXPECT_TRUE(CloseOxmFile(path.c_str()));
}

}  // namespace
