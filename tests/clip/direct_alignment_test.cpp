// Files whose direct transfers need more than the 512-byte alignment a clip's
// positions keep (4096-byte sectors): the streaming handle stays unbuffered
// and reads go around the sectors, up to a page; beyond that, and for clips
// whose own positions are not whole sectors, it opens buffered. Every frame
// transfer works either way. Shown through the seam's alignment answer (always) and on
// a real loop device with 4096-byte sectors (when the test runs as root).
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "fault_control.h"
#include "file_descriptors.h"
#include "ring_probe.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;
using oxm::platform::armFault;
using oxm::platform::FaultPoint;

constexpr uint32_t kFrames = 3;
constexpr uint32_t kEveryCall = 1u << 30;

// How many of this process's descriptors on `path` were opened with O_DIRECT,
// and how many there are, from /proc/self/fdinfo.
struct Descriptors {
    int onFile = 0;
    int direct = 0;
};

Descriptors descriptorsOn(const std::string& path) {
    Descriptors found;
    for (unsigned long flags : flagsOfDescriptorsOn(path)) {
        ++found.onFile;
        if ((flags & O_DIRECT) != 0) ++found.direct;
    }
    return found;
}

ClipLayout everyRole() {
    ClipLayout l;
    l.descriptors = {videoField(240), videoField(240), keyField(240), keyField(240), audioStream()};
    return l;
}

struct PageFree {
    void operator()(void* p) const { std::free(p); }
};
using PageBlock = std::unique_ptr<uint8_t, PageFree>;

PageBlock pageBlock(size_t bytes) {
    void* p = nullptr;
    return PageBlock(::posix_memalign(&p, 4096, bytes) == 0 ? static_cast<uint8_t*>(p) : nullptr);
}

// Every frame in flight at once, into page-aligned buffers (which the
// library reads straight into where the sectors allow): each field and the
// bare samples equal the file's bytes.
void expectFramesInFlightWork(OxmFile& clip, const std::vector<uint8_t>& file, const ClipLayout& layout) {
    // The layout's first four descriptors are in the buffers' order: video
    // field 1, video field 2, key field 1, key field 2.
    std::vector<PageBlock> blocks;
    std::vector<OxmFrameBuffers> frames(kFrames);
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        OxmFrameBuffers& b = frames[frame];
        b = OxmFrameBuffers();
        b.size = sizeof(OxmFrameBuffers);
        for (size_t i = 0; i < 4; ++i) {
            blocks.push_back(pageBlock(layout.descriptors[i].chunkSize));
            b.field[i] = blocks.back().get();
            b.fieldBytes[i] = layout.descriptors[i].chunkSize;
        }
        blocks.push_back(pageBlock(layout.descriptors[4].chunkSize));
        b.samples = blocks.back().get();
        b.samplesBytes = layout.descriptors[4].chunkSize;
        ASSERT_TRUE(OxmFile_SubmitRead(clip, frame, &b)) << OxmLib_LastError();
    }
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        OxmFrameBuffers* got = nullptr;
        ASSERT_TRUE(OxmFile_WaitRead(clip, &got, UINT32_MAX)) << "frame " << frame << ": " << OxmLib_LastError();
        ASSERT_EQ(got, &frames[frame]);
        EXPECT_EQ(got->done, 31u);
        const uint64_t record = layout.dataStart + uint64_t{frame} * layout.recordSize();
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(0, std::memcmp(got->field[i], file.data() + record + layout.chunkOffset(i),
                                     layout.descriptors[i].chunkSize))
                << "frame " << frame << " field " << i;
        }
        ASSERT_GT(got->sampleCount, 0u);
        EXPECT_EQ(0, std::memcmp(got->samples, file.data() + record + layout.chunkOffset(4) + 16,
                                 size_t{got->sampleCount} * 8))
            << "frame " << frame << " sound";
    }
}

// Every role of every frame read into a buffer one byte off alignment,
// compared with the file's bytes, and in flight into page-aligned ones; then
// written from a buffer one byte off and read back.
void expectEveryTransferWorks(const std::string& path, const ClipLayout& layout) {
    OxmFile clip(path.c_str());
    const std::vector<uint8_t> file = readWholeFile(path);
    std::vector<std::vector<uint8_t>> buffers;
    for (const Descriptor& d : layout.descriptors) buffers.emplace_back(d.chunkSize + 1);
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        bool done[5] = {};
        clip.ReadData(frame, buffers[0].data() + 1, &done[0], buffers[1].data() + 1, &done[1],
                      buffers[2].data() + 1, &done[2], buffers[3].data() + 1, &done[3], buffers[4].data() + 1,
                      &done[4]);
        for (size_t r = 0; r < 5; ++r) {
            ASSERT_TRUE(done[r]) << "frame " << frame << " role " << r << ": " << OxmLib_LastError();
            const uint64_t at = layout.dataStart + uint64_t{frame} * layout.recordSize() + layout.chunkOffset(r);
            ASSERT_EQ(0, std::memcmp(buffers[r].data() + 1, file.data() + at, layout.descriptors[r].chunkSize));
        }
    }
    expectFramesInFlightWork(clip, file, layout);
    std::memset(buffers[0].data(), 0x5C, buffers[0].size());
    bool written = false;
    clip.WriteData(kFrames, buffers[0].data() + 1, &written, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
    ASSERT_TRUE(written) << OxmLib_LastError();
    OxmFile again(path.c_str());
    EXPECT_EQ(again.GetNoFrames(), kFrames + 1);
    std::vector<uint8_t> back(layout.descriptors[0].chunkSize);
    again.ReadData(kFrames, back.data(), &written, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
    ASSERT_TRUE(written);
    EXPECT_EQ(std::vector<uint8_t>(back.size(), 0x5C), back);
}

class DirectAlignment : public ::testing::Test {
protected:
    void TearDown() override { oxm::platform::disarmFaults(); }
    TempDir dir;
    std::string path = dir.file("clip.oxm");
};

TEST_F(DirectAlignment, SectorsUpToAPageKeepTheStreamingHandleUnbuffered) {
    const ClipLayout layout = everyRole();
    writeClip(path, layout, kFrames);
    struct Case {
        const char* name;
        int64_t alignment;  // what the seam reports; -1: it cannot tell
        bool direct;        // the streaming handle is unbuffered
    } cases[] = {
        {"512-byte sectors", 512, true},
        {"alignment unknown: 512 assumed", -1, true},
        {"4096-byte sectors", 4096, true},
        {"65536-byte alignment", 65536, false},
    };
    const bool takesDirect = fileSystemTakesDirect(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        armFault(FaultPoint::Alignment, 0, c.alignment, kEveryCall);
        {
            OxmFile clip(path.c_str());
            const Descriptors open = descriptorsOn(path);
            EXPECT_EQ(open.onFile, 1);
            EXPECT_EQ(open.direct, c.direct && takesDirect ? 1 : 0);
        }
        expectEveryTransferWorks(path, layout);
        oxm::platform::disarmFaults();
        writeClip(path, layout, kFrames);
    }
}

// A file that ends inside the last record, read around 4096-byte sectors
// (one request for the whole span) and read straight on 512-byte ones: each
// role ends alike, with the same flags and the same last failure.
TEST_F(DirectAlignment, AReadAroundLargerSectorsEndsEachRoleAsItsOwnReadWould) {
    const ClipLayout layout = everyRole();
    writeClip(path, layout, kFrames);
    if (!fileSystemTakesDirect(path)) GTEST_SKIP() << "this file system refuses O_DIRECT";
    struct Cut {
        const char* what;
        size_t chunk;     // the role the file ends in
        uint32_t inside;  // bytes of it the file still holds
    } cuts[] = {{"inside video field 2", 1, 1000}, {"at the start of key field 1", 2, 0}, {"inside the audio", 4, 512}};
    const uint32_t last = kFrames - 1;
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.what);
        std::string text[2];
        bool done[2][5] = {};
        for (int around = 0; around < 2; ++around) {
            writeClip(path, layout, kFrames);
            const std::vector<uint8_t> file = readWholeFile(path);
            const uint64_t record = layout.dataStart + uint64_t{last} * layout.recordSize();
            ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(record + layout.chunkOffset(cut.chunk) + cut.inside)));
            if (around == 1) armFault(FaultPoint::Alignment, 0, 4096, kEveryCall);
            OxmFile clip(path.c_str());
            oxm::platform::disarmFaults();
            EXPECT_EQ(descriptorsOn(path).direct, 1);
            std::vector<std::vector<uint8_t>> b;
            for (const Descriptor& d : layout.descriptors) b.emplace_back(d.chunkSize);
            bool* f = done[around];
            clip.ReadData(last, b[0].data(), &f[0], b[1].data(), &f[1], b[2].data(), &f[2], b[3].data(), &f[3],
                          b[4].data(), &f[4]);
            text[around] = OxmLib_LastError();
            for (size_t r = 0; r < 5; ++r) {
                EXPECT_EQ(f[r], r < cut.chunk) << "role " << r;
                if (f[r]) {
                    EXPECT_EQ(0, std::memcmp(b[r].data(), file.data() + record + layout.chunkOffset(r), b[r].size()));
                }
            }
        }
        EXPECT_EQ(text[0], text[1]);
        EXPECT_NE(text[1].find("the file ends"), std::string::npos) << text[1];
    }
}

// Frames in flight around 4096-byte sectors go into the reads' own memory,
// which is registered with the ring (as read-ahead's is) while the object
// holds it, one block a read, and none once the object is gone.
TEST_F(DirectAlignment, FramesInFlightAroundLargerSectorsReadIntoRegisteredMemory) {
    const ClipLayout layout = everyRole();
    writeClip(path, layout, kFrames);
    if (!fileSystemTakesDirect(path)) GTEST_SKIP() << "this file system refuses O_DIRECT";
    if (!oxmtest::kernelHasIoUring()) GTEST_SKIP() << "the kernel gives no io_uring here";
    const int before = oxmtest::registeredBlocks();
    {
        armFault(FaultPoint::Alignment, 0, 4096, kEveryCall);
        OxmFile clip(path.c_str());
        oxm::platform::disarmFaults();
        expectFramesInFlightWork(clip, readWholeFile(path), layout);
        EXPECT_EQ(oxmtest::registeredBlocks(), before + static_cast<int>(kFrames));
    }
    EXPECT_EQ(oxmtest::registeredBlocks(), before) << "a registration outlived its object";
}

// A clip whose records do not start on whole sectors cannot be moved
// unbuffered at all: its streaming handle is buffered whatever the device.
TEST_F(DirectAlignment, RecordsOffTheSectorGridOpenBuffered) {
    ClipLayout layout = everyRole();
    layout.dataStart = 600;
    writeClip(path, layout, kFrames);
    {
        OxmFile clip(path.c_str());
        EXPECT_EQ(descriptorsOn(path).direct, 0);
    }
    expectEveryTransferWorks(path, layout);
}

// A real device of 4096-byte logical sectors: a loop device over a file,
// with an ext4 file system on it. Needs root (losetup, mount).
class LoopDevice : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a loop device with 4096-byte sectors";
        image = dir.file("disk.img");
        mountPoint = dir.file("mnt");
        ASSERT_EQ(0, ::mkdir(mountPoint.c_str(), 0700));
        if (!shell("truncate -s 96M '" + image + "'") ||
            !shell("losetup --find --show --sector-size 4096 '" + image + "' > '" + dir.file("loop") + "'")) {
            GTEST_SKIP() << "losetup with 4096-byte sectors is not available here";
        }
        std::ifstream(dir.file("loop")) >> device;
        ASSERT_FALSE(device.empty());
        ASSERT_TRUE(shell("mkfs.ext4 -q '" + device + "'")) << "mkfs.ext4 on " << device;
        ASSERT_EQ(0, ::mount(device.c_str(), mountPoint.c_str(), "ext4", 0, nullptr)) << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        if (mounted) ::umount(mountPoint.c_str());
        if (!device.empty()) shell("losetup -d '" + device + "'");
    }
    static bool shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

    TempDir dir;
    std::string image, mountPoint, device;
    bool mounted = false;
};

TEST_F(LoopDevice, EveryFrameTransferWorksOn4096ByteSectors) {
    const std::string clipPath = mountPoint + "/clip.oxm";
    const ClipLayout layout = everyRole();
    writeClip(clipPath, layout, kFrames);
    {
        OxmFile clip(clipPath.c_str());
        EXPECT_EQ(descriptorsOn(clipPath).direct, 1) << "buffered on a 4096-byte-sector device";
    }
    expectEveryTransferWorks(clipPath, layout);
    // Built by the library on the device, recorded, and read back.
    const std::string built = mountPoint + "/built.oxm";
    ASSERT_TRUE(BuildOxmFile(built.c_str(), 720, 480, true, false, true));
    OxmFile clip(built.c_str());
    std::vector<uint8_t> field(kVideo240, 0x3D), back(kVideo240);
    for (uint32_t frame = 0; frame < 4; ++frame) {
        bool ok = false;
        clip.WriteData(frame, field.data(), &ok, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
        ASSERT_TRUE(ok) << OxmLib_LastError();
        clip.ReadData(frame, back.data(), &ok, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
        ASSERT_TRUE(ok) << OxmLib_LastError();
        EXPECT_EQ(back, field);
    }
}

}  // namespace
