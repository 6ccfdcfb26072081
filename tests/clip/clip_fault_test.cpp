// Failures at the system seam: refused unbuffered opens, read-only streaming,
// short and failed transfers, failed truncation. Each gives its documented
// result, leaves nothing open and damages nothing already written.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "fault_control.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;
using oxm::platform::armFault;
using oxm::platform::FaultPoint;

class ClipFaults : public ::testing::Test {
protected:
    void SetUp() override {
        layout.descriptors = {videoField(240), videoField(240), audioStream()};
        writeClip(path, layout, 3);
        before = openDescriptorCount();
    }
    void TearDown() override {
        oxm::platform::disarmFaults();
        EXPECT_EQ(openDescriptorCount(), before) << "a descriptor was left open";
    }
    std::string thrownBy() {
        try {
            OxmFile clip(path.c_str());
        } catch (const char* message) {
            return message;
        }
        return "";
    }

    TempDir dir;
    std::string path = dir.file("clip.oxm");
    ClipLayout layout;
    int before = 0;
};

TEST_F(ClipFaults, RefusedUnbufferedOpensFallBackToABufferedStream) {
    // The buffered open succeeds; making its descriptor unbuffered fails.
    armFault(FaultPoint::Open, 1, -1, 2);
    OxmFile clip(path.c_str());
    // A buffered streaming handle takes any buffer address.
    std::vector<uint8_t> buf(kVideo240 + 1);
    bool ok = false;
    clip.ReadData(2, buf.data() + 1, &ok, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(buf[1 + 9], pictureByte(2, 0, 9));
    clip.WriteData(3, buf.data() + 1, &ok, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(ok);
}

TEST_F(ClipFaults, ReadOnlyStreamReadsAndRefusesWrites) {
    armFault(FaultPoint::Open, 0, -1, 1);  // the writable open fails: the file opens for reading
    OxmFile clip(path.c_str());
    void* raw = nullptr;
    ASSERT_EQ(posix_memalign(&raw, 4096, kVideo240), 0);
    std::unique_ptr<uint8_t, decltype(&std::free)> buf(static_cast<uint8_t*>(raw), &std::free);
    bool ok = false;
    clip.ReadData(1, buf.get(), &ok, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(ok);
    clip.WriteData(1, buf.get(), &ok, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(ok);
}

TEST_F(ClipFaults, OpenFailuresRaiseTheirMessages) {
    struct Case {
        FaultPoint point;
        uint32_t skip;
        int64_t shortBytes;
        uint32_t times;
        const char* message;
    } cases[] = {
        {FaultPoint::Open, 0, -1, 2, "Could not open unaligned file handle."},
        // The one descriptor serves as the stream: refused unbuffered, it
        // stays buffered, and the clip opens.
        {FaultPoint::Open, 1, -1, 6, ""},
        {FaultPoint::Read, 0, 20, 1, "Could not open the file."},   // header cut short
        {FaultPoint::Read, 1, -1, 1, "Could not open the file."},   // descriptor table
        {FaultPoint::Read, 2, 8, 1, "Could not open the file."},    // an audio chunk header
        {FaultPoint::Size, 0, -1, 1, "Could not open the file."},
    };
    for (const Case& c : cases) {
        armFault(c.point, c.skip, c.shortBytes, c.times);
        EXPECT_EQ(thrownBy(), c.message);
        oxm::platform::disarmFaults();
        EXPECT_EQ(openDescriptorCount(), before);
    }
    // Only the first open try failing still opens.
    armFault(FaultPoint::Open, 0, -1, 1);
    EXPECT_EQ(thrownBy(), "");
}

TEST_F(ClipFaults, FailedTransfersReportFalseAndKeepTheOtherRoles) {
    OxmFile clip(path.c_str());
    const std::vector<uint8_t> original = readWholeFile(path);
    void* raw = nullptr;
    ASSERT_EQ(posix_memalign(&raw, 4096, 2 * kVideo240), 0);
    std::unique_ptr<uint8_t, decltype(&std::free)> mem(static_cast<uint8_t*>(raw), &std::free);
    uint8_t* v1 = mem.get();
    uint8_t* v2 = mem.get() + kVideo240;
    std::memset(v1, 0x11, kVideo240);
    std::memset(v2, 0x22, kVideo240);

    // The disk fills during the first role's write: that role fails, the
    // second is still written, and the clip stays readable.
    armFault(FaultPoint::Write, 0, 4096);
    bool d1 = true, d2 = false;
    clip.WriteData(1, v1, &d1, v2, &d2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(d1);
    EXPECT_TRUE(d2);
    std::vector<uint8_t> now = readWholeFile(path);
    const size_t rec1 = layout.dataStart + layout.recordSize();
    EXPECT_EQ(now[rec1 + 100], 0x11);
    EXPECT_EQ(now[rec1 + 5000], original[rec1 + 5000]) << "bytes past the short write changed";
    EXPECT_EQ(now[rec1 + kVideo240 + 3], 0x22);

    armFault(FaultPoint::Read, 0);
    clip.ReadData(0, v1, &d1, v2, &d2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(d1);
    EXPECT_TRUE(d2);
    armFault(FaultPoint::Read, 1, 1024);
    clip.ReadData(0, v1, &d1, v2, &d2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(d1);
    EXPECT_FALSE(d2);
}

// No memory for the staging buffer: the unaligned role fails and says why,
// aligned roles still move, and the staging buffer is made once memory is
// to be had again.
TEST_F(ClipFaults, NoMemoryForStagingFailsOnlyTheUnalignedRoles) {
    OxmFile clip(path.c_str());
    const std::vector<uint8_t> file = readWholeFile(path);
    std::vector<uint8_t> odd(kVideo240 + 1);
    AlignedBuffer aligned(kVideo240);
    armFault(FaultPoint::PageAlloc, 0);
    bool d1 = true, d2 = false;
    clip.ReadData(0, odd.data() + 1, &d1, aligned.data, &d2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    oxm::platform::disarmFaults();
    const bool direct = !d1;  // a buffered streaming handle takes the odd buffer with no staging
    if (direct) {
        EXPECT_NE(std::string(OxmLib_LastError()).find("staging buffer"), std::string::npos) << OxmLib_LastError();
    }
    EXPECT_TRUE(d2);
    EXPECT_EQ(0, std::memcmp(aligned.data, file.data() + layout.dataStart + layout.chunkOffset(1), kVideo240));
    clip.ReadData(0, odd.data() + 1, &d1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(d1);
    EXPECT_EQ(0, std::memcmp(odd.data() + 1, file.data() + layout.dataStart, kVideo240));
}

TEST_F(ClipFaults, FailedCutLeavesTheFileAlone) {
    OxmFile clip(path.c_str());
    const uint64_t size = fileSizeOf(path);
    armFault(FaultPoint::Resize, 0);
    EXPECT_FALSE(clip.CutOxm(1));
    EXPECT_EQ(fileSizeOf(path), size);
    EXPECT_TRUE(clip.CutOxm(1));
    EXPECT_EQ(fileSizeOf(path), layout.dataStart + layout.recordSize());
}

TEST_F(ClipFaults, BuildReportsAShortBlockWrite) {
    const std::string built = dir.file("built.oxm");
    armFault(FaultPoint::Write, 0, 100);
    EXPECT_FALSE(BuildOxmFile(built.c_str(), 720, 480, true, false, true));
    armFault(FaultPoint::Open, 0);
    EXPECT_FALSE(BuildOxmFile(built.c_str(), 720, 480, true, false, true));
    EXPECT_TRUE(BuildOxmFile(built.c_str(), 720, 480, true, false, true));
    EXPECT_EQ(fileSizeOf(built), 512u);
}

}  // namespace
