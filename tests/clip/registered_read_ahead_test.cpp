// Read-ahead's own buffers registered with the process's rings: reads into
// them hold exactly the file's bytes, as they do when the ring refuses the
// registration (the locked-memory limit, forced here by a fault); every
// registration ends with its buffer; and a child forked with registered
// reads in flight reads its own frames without touching its parent's
// registrations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "fault_control.h"
#include "ring_probe.h"
#include "temp_dir.h"

namespace {

using oxm::platform::armFault;
using oxm::platform::FaultPoint;
using oxmtest::kernelHasIoUring;
using oxmtest::registeredBlocks;

constexpr uint32_t kEveryCall = 1u << 30;

class RegisteredReadAhead : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("OXM_DISABLE_IO_URING");
        if (!kernelHasIoUring()) GTEST_SKIP() << "the kernel gives no io_uring here";
        layout.descriptors = {oxmtest::videoField(16), oxmtest::videoField(16), oxmtest::keyField(16),
                              oxmtest::keyField(16), oxmtest::audioStream()};
        oxmtest::writeClip(path, layout, kFrames);
        file = oxmtest::readWholeFile(path);
        for (const oxmtest::Descriptor& d : layout.descriptors) buffers.emplace_back(d.chunkSize);
    }
    void TearDown() override { oxm::platform::disarmFaults(); }
    uint64_t at(uint32_t frame, size_t d) const {
        return layout.dataStart + uint64_t{frame} * layout.recordSize() + layout.chunkOffset(d);
    }
    bool readsExactly(OxmFile& clip, uint32_t frame) {
        bool done[5] = {};
        for (std::vector<uint8_t>& b : buffers) std::memset(b.data(), 0xEE, b.size());
        clip.ReadData(frame, buffers[0].data(), &done[0], buffers[1].data(), &done[1], buffers[2].data(), &done[2],
                      buffers[3].data(), &done[3], buffers[4].data(), &done[4]);
        for (size_t d = 0; d < 5; ++d) {
            if (!done[d] || std::memcmp(buffers[d].data(), file.data() + at(frame, d), buffers[d].size()) != 0) {
                return false;
            }
        }
        return true;
    }
    bool readsRange(OxmFile& clip, uint32_t first, uint32_t end) {
        for (uint32_t f = first; f < end; ++f) {
            if (!readsExactly(clip, f)) return false;
        }
        return true;
    }

    static constexpr uint32_t kFrames = 24;
    oxmtest::TempDir dir;
    std::string path = dir.file("registered.oxm");
    oxmtest::ClipLayout layout;
    std::vector<uint8_t> file;
    std::vector<std::vector<uint8_t>> buffers;
};

// Frames read in sequence, a jump back and a run again: each frame holds
// the file's bytes whether its read-ahead buffers are registered or the
// ring refused them. Registered, the object holds one registration for each
// buffer it has (a frame in line and the one being copied out) and none
// once its read-ahead is off or it is gone.
TEST_F(RegisteredReadAhead, ReadsIntoRegisteredAndRefusedBuffersHoldTheFilesBytes) {
    struct Case {
        const char* what;
        uint32_t depth;
        bool refused;
    } cases[] = {
        {"read-ahead 2, registered", 2, false},
        {"read-ahead 8, registered", 8, false},
        {"read-ahead 2, refused", 2, true},
        {"read-ahead 8, refused", 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = registeredBlocks();
        if (c.refused) armFault(FaultPoint::Register, 0, -1, kEveryCall);
        {
            OxmFile clip(path.c_str());
            ASSERT_TRUE(OxmFile_SetReadAhead(clip, c.depth));
            ASSERT_TRUE(readsRange(clip, 0, kFrames / 2)) << OxmLib_LastError();
            EXPECT_EQ(registeredBlocks(), before + (c.refused ? 0 : static_cast<int>(c.depth) + 1));
            ASSERT_TRUE(readsRange(clip, 3, kFrames)) << OxmLib_LastError();
            ASSERT_TRUE(OxmFile_SetReadAhead(clip, 0));
            EXPECT_EQ(registeredBlocks(), before);
            ASSERT_TRUE(OxmFile_SetReadAhead(clip, c.depth));
            ASSERT_TRUE(readsRange(clip, 0, kFrames)) << OxmLib_LastError();
        }
        EXPECT_EQ(registeredBlocks(), before) << "a registration outlived its object";
        oxm::platform::disarmFaults();
    }
}

// A child forked while frames are read ahead into registered buffers reads
// the rest of the clip, and a jump back, exactly, then drops its copy of the
// object; its parent goes on reading the same frames, and its own
// registrations are all still there after the child is gone.
TEST_F(RegisteredReadAhead, AChildForkedWithRegisteredReadsInFlightLeavesItsParentsRegistrations) {
    const int before = registeredBlocks();
    auto clip = std::make_unique<OxmFile>(path.c_str());
    ASSERT_TRUE(OxmFile_SetReadAhead(*clip, 2));
    ASSERT_TRUE(readsRange(*clip, 0, 3));  // frames 3 and 4 now in flight into registered buffers
    const int registered = registeredBlocks();
    ASSERT_EQ(registered, before + 3);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const bool ok = readsRange(*clip, 3, kFrames) && readsRange(*clip, 0, kFrames);
        clip.reset();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(registeredBlocks(), registered) << "the child changed its parent's registrations";
    EXPECT_TRUE(readsRange(*clip, 3, kFrames));
    EXPECT_TRUE(readsRange(*clip, 0, kFrames));
    clip.reset();
    EXPECT_EQ(registeredBlocks(), before);
}

}  // namespace
