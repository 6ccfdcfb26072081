// Faults walked through building a clip file and opening one by name. A build
// reports false and, through a handle, leaves the file's earlier bytes as
// they were beyond what it managed to write; an open either succeeds (a
// refused try has a fallback) with the same answers as a clean open, or
// raises one of its messages. Neither leaves a descriptor open.
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "fault_walk.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;
using reliability::FaultCase;
using reliability::FaultPoint;

constexpr int64_t kShortBytes = 7;  // less than any header or descriptor

class BuildOpenFaults : public ::testing::TestWithParam<FaultCase> {
protected:
    TempDir dir;
    std::string path = dir.file("clip.oxm");
    std::vector<uint8_t> before = std::vector<uint8_t>(2000, 0x5C);  // what the file held
    bool result = false;
};

TEST_P(BuildOpenFaults, BuildByNameReportsFalseAndLeavesNoDescriptor) {
    const FaultCase fault = GetParam();
    reliability::WalkSteps steps;
    steps.setUp = [&] { writeWholeFile(path, before); };
    steps.run = [&] { result = BuildOxmFile(path.c_str(), 720, 486, true, false, true); };
    steps.check = [&](int64_t hit) {
        const std::vector<uint8_t> now = readWholeFile(path);
        const bool takesIt = fault.point == FaultPoint::Open ||
                             fault.point == FaultPoint::Write;
        if (hit >= 0 && takesIt) {
            EXPECT_FALSE(result);
            // A file that could not be created is as it was; one that was
            // emptied holds at most what reached it of the block.
            if (fault.point == FaultPoint::Open) {
                EXPECT_TRUE(now == before);
            } else {
                EXPECT_LE(now.size(), fault.isShort() ? static_cast<size_t>(kShortBytes) : 0u);
            }
            return;
        }
        EXPECT_TRUE(result);
        ASSERT_EQ(now.size(), 512u);
        OxmFile clip(path.c_str());
        uint32_t w = 0, h = 0;
        clip.GetRAWVideoDataResolution(w, h);
        EXPECT_EQ(h, 243u);
    };
    const uint32_t calls = reliability::walkFault(fault, steps);
    const bool once = fault.point == FaultPoint::Open ||
                      fault.point == FaultPoint::Write;
    EXPECT_EQ(calls, once ? 1u : 0u);
}

TEST_P(BuildOpenFaults, BuildThroughAHandleKeepsWhatItDidNotWrite) {
    const FaultCase fault = GetParam();
    int fd = -1;
    reliability::WalkSteps steps;
    steps.setUp = [&] {
        writeWholeFile(path, before);
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
    };
    steps.run = [&] { result = BuildOxmFile(fd, 720, 576, true, false, true); };
    steps.check = [&](int64_t hit) {
        EXPECT_EQ(::close(fd), 0) << "the build closed a handle it does not own";
        const std::vector<uint8_t> now = readWholeFile(path);
        ASSERT_EQ(now.size(), before.size());
        const bool takesIt = fault.point == FaultPoint::Write;
        size_t written = 512;
        if (hit >= 0 && takesIt) {
            EXPECT_FALSE(result);
            written = fault.point == FaultPoint::Write && fault.isShort() ? kShortBytes : 0;
        } else {
            EXPECT_TRUE(result);
        }
        EXPECT_EQ(std::memcmp(now.data() + written, before.data() + written, before.size() - written), 0);
        if (written > 0) {
            EXPECT_EQ(std::memcmp(now.data(), "FMTR", 4), 0);
        }
    };
    reliability::walkFault(fault, steps);
}

TEST_P(BuildOpenFaults, OpenByNameSucceedsAlikeOrRaisesItsMessage) {
    const FaultCase fault = GetParam();
    ClipLayout layout;
    layout.descriptors = {videoField(288), keyField(288), audioStream(kAudio625)};
    writeClip(path, layout, 3, {1920, 1920, 1920, 1920, 1920});
    const std::vector<uint8_t> original = readWholeFile(path);
    std::string thrown;
    std::unique_ptr<OxmFile> clip;
    reliability::WalkSteps steps;
    steps.setUp = [&] {
        thrown.clear();
        clip.reset();
    };
    steps.run = [&] {
        try {
            clip.reset(new OxmFile(path.c_str()));
        } catch (const char* message) {
            thrown = message;
        }
    };
    steps.check = [&](int64_t hit) {
        EXPECT_TRUE(readWholeFile(path) == original) << "an open changed the file";
        if (hit < 0) {
            ASSERT_EQ(thrown, "");
        }
        if (clip) {
            // A refused try fell back to another: the clip is the same clip.
            uint32_t w = 0, h = 0, bytes = 0;
            clip->GetRAWVideoDataResolution(w, h);
            EXPECT_EQ(w, 720u);
            EXPECT_EQ(h, 288u);
            EXPECT_TRUE(clip->HasAlphaChannel());
            clip->GetRAWMaxAudioSampleSize(bytes);
            EXPECT_EQ(bytes, kAudio625);
            EXPECT_EQ(clip->GetNoFrames(), 3u);
            EXPECT_EQ(clip->GetNoSamples(), 3u * 1920);
            EXPECT_DOUBLE_EQ(clip->GetFramesPerSecond(), 50.0);
            clip.reset();
            return;
        }
        static const std::set<std::string> messages = {"Could not open unaligned file handle.",
                                                       "Could not open the file.",
                                                       "Could not open the file for Win32 streaming."};
        EXPECT_EQ(messages.count(thrown), 1u) << thrown;
        // Only a fault that takes every later open leaves no fallback.
        if (fault.point == FaultPoint::Open) {
            EXPECT_TRUE(fault.persistent());
            EXPECT_EQ(thrown, hit == 0 ? "Could not open unaligned file handle."
                                       : "Could not open the file for Win32 streaming.");
        } else {
            EXPECT_EQ(thrown, "Could not open the file.");
        }
    };
    const uint32_t calls = reliability::walkFault(fault, steps);
    // The header, the table, and the chunk headers of all three frames.
    if (fault.point == FaultPoint::Read) {
        EXPECT_GE(calls, 1u + 1u + 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFault, BuildOpenFaults, ::testing::ValuesIn(reliability::everyFault(kShortBytes)),
                         reliability::CaseName());

}  // namespace
