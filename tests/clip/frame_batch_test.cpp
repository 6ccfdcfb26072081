// A frame's chunks move as one batch: through an io_uring ring where the
// kernel gives one, else by vectored transfers. Both ways must end every
// role exactly as a role-by-role loop would: the same bytes, the same done
// flags and the same failure text, with faults injected at any chunk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <linux/io_uring.h>
#include <memory>
#include <string>
#include <sys/syscall.h>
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
using oxmtest::ClipLayout;

constexpr uint32_t kFrames = 3;

// Buffers in argument order (video 1, video 2, key 1, key 2, audio), each
// page-aligned, or one byte past a page for a buffer that must be staged.
struct Buffers {
    Buffers(const ClipLayout& layout, bool staged) {
        for (size_t d = 0; d < 5; ++d) {
            const uint32_t bytes = layout.descriptors[d].chunkSize;
            void* raw = nullptr;
            if (posix_memalign(&raw, 4096, bytes + 4096) != 0) std::abort();
            memory.emplace_back(static_cast<uint8_t*>(raw), &std::free);
            at[d] = memory.back().get() + (staged && d % 2 == 1 ? 1 : 0);
            size[d] = bytes;
        }
    }
    std::vector<std::unique_ptr<uint8_t, decltype(&std::free)>> memory;
    uint8_t* at[5] = {};
    uint32_t size[5] = {};
    bool done[5] = {};
};

// What a call left: the flags, the text, and the bytes read.
struct Outcome {
    std::vector<bool> done;
    std::string text;
    std::vector<std::vector<uint8_t>> bytes;
    bool operator==(const Outcome& o) const { return done == o.done && text == o.text && bytes == o.bytes; }
};

Outcome outcomeOf(const Buffers& b, bool withBytes) {
    Outcome o;
    o.text = OxmLib_LastError();
    for (int d = 0; d < 5; ++d) {
        o.done.push_back(b.done[d]);
        if (withBytes) o.bytes.emplace_back(b.at[d], b.at[d] + b.size[d]);
    }
    return o;
}

using oxmtest::kernelHasIoUring;

class FrameBatch : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        layout.descriptors = {oxmtest::videoField(243), oxmtest::videoField(243), oxmtest::keyField(243),
                              oxmtest::keyField(243), oxmtest::audioStream()};
        path = dir.file("batch.oxm");
        oxmtest::writeClip(path, layout, kFrames);
    }
    void TearDown() override {
        oxm::platform::disarmFaults();
        unsetenv("OXM_DISABLE_IO_URING");
    }
    // Opens the clip with the ring on or off: the queue is made at the
    // object's first batch, from the environment then.
    std::unique_ptr<OxmFile> open(bool ring) {
        if (ring) {
            unsetenv("OXM_DISABLE_IO_URING");
        } else {
            setenv("OXM_DISABLE_IO_URING", "1", 1);
        }
        return std::make_unique<OxmFile>(path.c_str());
    }
    void read(OxmFile& clip, uint32_t frame, Buffers& b) {
        clip.ReadData(frame, b.at[0], &b.done[0], b.at[1], &b.done[1], b.at[2], &b.done[2], b.at[3], &b.done[3],
                      b.at[4], &b.done[4]);
    }
    void write(OxmFile& clip, uint32_t frame, Buffers& b) {
        clip.WriteData(frame, b.at[0], &b.done[0], b.at[1], &b.done[1], b.at[2], &b.done[2], b.at[3], &b.done[3],
                       b.at[4], &b.done[4]);
    }
    oxmtest::TempDir dir;
    std::string path;
    ClipLayout layout;
};

// Aligned and staged buffers read what the file holds, chunk for chunk.
TEST_P(FrameBatch, ReadsEveryChunkIntoItsBuffer) {
    const std::vector<uint8_t> file = oxmtest::readWholeFile(path);
    auto clip = open(true);
    Buffers b(layout, GetParam());
    for (uint32_t f = 0; f < kFrames; ++f) {
        read(*clip, f, b);
        for (size_t d = 0; d < 5; ++d) {
            ASSERT_TRUE(b.done[d]) << f << " " << d;
            const size_t at = layout.dataStart + size_t{f} * layout.recordSize() + layout.chunkOffset(d);
            EXPECT_EQ(0, std::memcmp(b.at[d], file.data() + at, b.size[d])) << "frame " << f << ", part " << d;
        }
    }
}

// Faults at each chunk of a read and a write, and a frame past the end: the
// ring and the vectored way leave the same flags, texts and bytes.
TEST_P(FrameBatch, TheRingAndTheVectoredWayEndEveryRoleAlike) {
    struct Case {
        const char* what;
        FaultPoint point;
        uint32_t skip;
        int64_t shortBytes;
        uint32_t frame;
    } cases[] = {
        {"first chunk fails", FaultPoint::Read, 0, -1, 1},  {"third chunk fails", FaultPoint::Read, 2, -1, 1},
        {"last chunk fails", FaultPoint::Read, 4, -1, 1},   {"second chunk short", FaultPoint::Read, 1, 4096, 1},
        {"fourth chunk short", FaultPoint::Read, 3, 1024, 1}, {"past the end", FaultPoint::Count, 0, 0, kFrames + 1},
        {"second write fails", FaultPoint::Write, 1, -1, 1}, {"fifth write short", FaultPoint::Write, 4, 512, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome seen[2];
        for (int ring = 0; ring < 2; ++ring) {
            oxmtest::writeClip(path, layout, kFrames);
            auto clip = open(ring == 1);
            Buffers b(layout, GetParam());
            for (size_t d = 0; d < 5; ++d) std::memset(b.at[d], 0x40 + static_cast<int>(d), b.size[d]);
            if (c.point != FaultPoint::Count) armFault(c.point, c.skip, c.shortBytes);
            if (c.point == FaultPoint::Write) {
                write(*clip, c.frame, b);
                seen[ring] = outcomeOf(b, false);
                seen[ring].bytes.push_back(oxmtest::readWholeFile(path));
            } else {
                read(*clip, c.frame, b);
                seen[ring] = outcomeOf(b, true);
            }
            oxm::platform::disarmFaults();
        }
        EXPECT_EQ(seen[0].done, seen[1].done);
        EXPECT_EQ(seen[0].text, seen[1].text);
        EXPECT_TRUE(seen[0] == seen[1]);
        // The roles move in the order video 1, key 1, video 2, key 2, audio:
        // the fault's turn falls on that role, and only that role fails.
        if (c.point != FaultPoint::Count) {
            const int roleAt[5] = {0, 2, 1, 3, 4};
            const bool shortRead = c.point == FaultPoint::Read && c.shortBytes >= 0;
            for (int d = 0; d < 5; ++d) EXPECT_EQ(seen[1].done[d], d != roleAt[c.skip]) << d;
            const char* cause = c.point == FaultPoint::Write ? (c.shortBytes >= 0 ? "No space left" : "Input/output")
                                : shortRead                  ? "the file ends"
                                                             : "Input/output";
            EXPECT_NE(seen[1].text.find(cause), std::string::npos) << seen[1].text;
        } else {
            for (int d = 0; d < 5; ++d) EXPECT_FALSE(seen[1].done[d]);
            EXPECT_NE(seen[1].text.find("audio: the file ends 0 bytes"), std::string::npos) << seen[1].text;
        }
    }
}

// A file that ends inside the last frame's record: one request covers the
// whole record, comes back short, and only the chunks the file does not hold
// in full fail, as when each chunk was read alone.
TEST_P(FrameBatch, AFileEndingInsideARecordFailsOnlyTheChunksItCuts) {
    // This clip's records hold its chunks in argument order.
    struct Cut {
        const char* what;
        size_t chunk;     // argument order
        uint32_t inside;  // bytes of that chunk the file still holds
        bool done[5];
    } cuts[] = {
        {"inside video field 2", 1, 1000, {true, false, false, false, false}},
        {"at the start of key field 2", 3, 0, {true, true, true, false, false}},
        {"inside the audio", 4, 512, {true, true, true, true, false}},
    };
    const uint32_t last = kFrames - 1;
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.what);
        Outcome seen[2];
        for (int ring = 0; ring < 2; ++ring) {
            oxmtest::writeClip(path, layout, kFrames);
            const std::vector<uint8_t> file = oxmtest::readWholeFile(path);
            const uint64_t end = layout.dataStart + uint64_t{last} * layout.recordSize() + layout.chunkOffset(cut.chunk) +
                                 cut.inside;
            ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(end)));
            auto clip = open(ring == 1);
            Buffers b(layout, GetParam());
            read(*clip, last, b);
            seen[ring] = outcomeOf(b, false);
            for (size_t d = 0; d < 5; ++d) {
                EXPECT_EQ(b.done[d], cut.done[d]) << "ring " << ring << ", part " << d;
                if (!cut.done[d]) continue;
                const size_t at = layout.dataStart + size_t{last} * layout.recordSize() + layout.chunkOffset(d);
                EXPECT_EQ(0, std::memcmp(b.at[d], file.data() + at, b.size[d])) << "ring " << ring << ", part " << d;
            }
        }
        EXPECT_EQ(seen[0].done, seen[1].done);
        EXPECT_EQ(seen[0].text, seen[1].text);
        EXPECT_NE(seen[1].text.find("the file ends"), std::string::npos) << seen[1].text;
    }
}

// Frames written as batches read back byte for byte, both ways.
TEST_P(FrameBatch, WrittenFramesReadBack) {
    for (int ring = 0; ring < 2; ++ring) {
        oxmtest::writeClip(path, layout, kFrames);
        auto clip = open(ring == 1);
        Buffers out(layout, GetParam()), in(layout, !GetParam());
        for (size_t d = 0; d < 5; ++d) {
            for (uint32_t i = 0; i < out.size[d]; ++i) out.at[d][i] = static_cast<uint8_t>(i * 7 + d + ring);
        }
        write(*clip, kFrames + 2, out);
        for (bool done : out.done) EXPECT_TRUE(done);
        read(*clip, kFrames + 2, in);
        for (size_t d = 0; d < 5; ++d) {
            EXPECT_TRUE(in.done[d]);
            EXPECT_EQ(0, std::memcmp(in.at[d], out.at[d], in.size[d])) << d;
        }
        EXPECT_EQ(oxmtest::fileSizeOf(path), layout.dataStart + uint64_t{kFrames + 3} * layout.recordSize());
    }
}

// The rings are the process's, not the object's: objects after the first
// few add none, and closing one closes none. With OXM_DISABLE_IO_URING=1
// an object makes none.
TEST_P(FrameBatch, ObjectsBorrowTheProcesssRings) {
    if (!kernelHasIoUring()) GTEST_SKIP() << "the kernel gives no io_uring here";
    Buffers b(layout, GetParam());
    for (int i = 0; i < 8; ++i) read(*open(true), 0, b);
    const int rings = oxmtest::ringDescriptorCount();
    EXPECT_GE(rings, 1);
    {
        auto clip = open(true);
        read(*clip, 0, b);
        EXPECT_EQ(oxmtest::ringDescriptorCount(), rings);
    }
    EXPECT_EQ(oxmtest::ringDescriptorCount(), rings);
    auto clip = open(false);
    read(*clip, 0, b);
    EXPECT_EQ(oxmtest::ringDescriptorCount(), rings);
}

INSTANTIATE_TEST_SUITE_P(AlignedAndStaged, FrameBatch, ::testing::Bool());

}  // namespace
