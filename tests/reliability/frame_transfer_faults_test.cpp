// Faults walked through whole-frame reads and writes of a clip with all five
// roles: exactly the roles whose transfer met the fault report false, every
// other role is moved whole, no byte outside what the successful transfers
// (and a short write's first bytes) cover changes, and the clip stays
// readable.
#include <cstring>
#include <memory>
#include <string>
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

constexpr size_t kRoles = 5;
// Transfers go in this order: video field 1, key field 1, video field 2, key
// field 2, audio; the fixture's descriptors are in argument order.
constexpr size_t kTransferOrder[kRoles] = {0, 2, 1, 3, 4};
constexpr uint32_t kFrame = 1;
constexpr int64_t kShortBytes = 4096;  // whole sectors, as an unbuffered handle moves them

class FrameFaults : public ::testing::TestWithParam<FaultCase> {
protected:
    FrameFaults() {
        layout.descriptors = {videoField(240), videoField(240), keyField(240), keyField(240), audioStream()};
    }

    size_t chunkStart(size_t role) const {
        return layout.dataStart + static_cast<size_t>(kFrame) * layout.recordSize() + layout.chunkOffset(role);
    }
    uint32_t chunkSize(size_t role) const { return layout.descriptors[role].chunkSize; }

    void freshClip() {
        writeClip(path, layout, 3);
        original = readWholeFile(path);
        clip.reset(new OxmFile(path.c_str()));
        for (size_t r = 0; r < kRoles; ++r) {
            buffers[r].reset(new AlignedBuffer(chunkSize(r)));
            done[r] = false;
        }
    }

    // Which roles a fault armed at call `hit` of the seek or transfer calls
    // takes: one role per call, in transfer order.
    std::vector<bool> failingRoles(const FaultCase& fault, int64_t hit) const {
        std::vector<bool> failing(kRoles, false);
        if (hit < 0) return failing;
        for (size_t i = static_cast<size_t>(hit); i < kRoles; ++i) {
            failing[kTransferOrder[i]] = true;
            if (!fault.persistent()) break;
        }
        return failing;
    }

    TempDir dir;
    std::string path = dir.file("clip.oxm");
    ClipLayout layout;
    std::vector<uint8_t> original;
    std::unique_ptr<OxmFile> clip;
    std::unique_ptr<AlignedBuffer> buffers[kRoles];
    bool done[kRoles] = {};
};

TEST_P(FrameFaults, ReadDataReportsEachRoleAndLeavesTheFileAlone) {
    const FaultCase fault = GetParam();
    reliability::WalkSteps steps;
    steps.setUp = [&] { freshClip(); };
    steps.run = [&] {
        clip->ReadData(kFrame, buffers[0]->data, &done[0], buffers[1]->data, &done[1], buffers[2]->data, &done[2],
                       buffers[3]->data, &done[3], buffers[4]->data, &done[4]);
    };
    steps.check = [&](int64_t hit) {
        const bool takesRoles = fault.point == FaultPoint::Read;
        const std::vector<bool> failing = failingRoles(fault, takesRoles ? hit : -1);
        for (size_t r = 0; r < kRoles; ++r) {
            SCOPED_TRACE("role " + std::to_string(r));
            EXPECT_EQ(done[r], !failing[r]);
            EXPECT_TRUE(reliability::guardIntact(*buffers[r]));
            if (done[r]) {
                EXPECT_EQ(std::memcmp(buffers[r]->data, original.data() + chunkStart(r), chunkSize(r)), 0);
            }
        }
        EXPECT_TRUE(readWholeFile(path) == original) << "a read changed the file";
        clip.reset();
    };
    // One position and one whole-chunk read per role, nothing else.
    const bool perRole = fault.point == FaultPoint::Read;
    EXPECT_EQ(reliability::walkFault(fault, steps), perRole ? kRoles : 0u);
}

TEST_P(FrameFaults, WriteDataDamagesNothingAndLeavesTheClipReadable) {
    const FaultCase fault = GetParam();
    reliability::WalkSteps steps;
    steps.setUp = [&] {
        freshClip();
        for (size_t r = 0; r < kRoles; ++r) std::memset(buffers[r]->data, 0x30 + static_cast<int>(r), chunkSize(r));
        oxmtest::putSoundHeader(buffers[4]->data, 1601);  // frame 1's count in the cadence
    };
    steps.run = [&] {
        clip->WriteData(kFrame, buffers[0]->data, &done[0], buffers[1]->data, &done[1], buffers[2]->data, &done[2],
                        buffers[3]->data, &done[3], buffers[4]->data, &done[4]);
    };
    steps.check = [&](int64_t hit) {
        const bool takesRoles = fault.point == FaultPoint::Write;
        const std::vector<bool> failing = failingRoles(fault, takesRoles ? hit : -1);
        // A failed size query after the transfers (to keep the record whole)
        // leaves every role written but reported false.
        const bool recordUnsure = fault.point == FaultPoint::Size && hit >= 0;
        std::vector<uint8_t> want = original;
        for (size_t r = 0; r < kRoles; ++r) {
            SCOPED_TRACE("role " + std::to_string(r));
            EXPECT_EQ(done[r], !failing[r] && !recordUnsure);
            size_t written = chunkSize(r);
            // A write that met a full disk leaves its first bytes; a failed
            // position or a refused write leaves none.
            if (failing[r]) written = (fault.point == FaultPoint::Write && fault.isShort()) ? kShortBytes : 0;
            std::memcpy(want.data() + chunkStart(r), buffers[r]->data, written);
        }
        EXPECT_TRUE(readWholeFile(path) == want) << "bytes outside the successful transfers changed";
        clip.reset();

        // The clip opens again and reads back what the file holds.
        OxmFile again(path.c_str());
        EXPECT_EQ(again.GetNoFrames(), 3u);
        AlignedBuffer video(chunkSize(0));
        bool ok = false;
        again.ReadData(kFrame, video.data, &ok, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(ok);
        EXPECT_EQ(std::memcmp(video.data, want.data() + chunkStart(0), chunkSize(0)), 0);
    };
    // One whole-chunk write per role, then one size query.
    const uint32_t calls = fault.point == FaultPoint::Write ? kRoles : fault.point == FaultPoint::Size ? 1u : 0u;
    EXPECT_EQ(reliability::walkFault(fault, steps), calls);
}

INSTANTIATE_TEST_SUITE_P(EveryFault, FrameFaults, ::testing::ValuesIn(reliability::everyFault(kShortBytes)),
                         reliability::CaseName());

}  // namespace
