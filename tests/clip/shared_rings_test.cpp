// The rings a process shares among its clip objects: a few for the whole
// process, never one per object; chunks started on one thread and awaited
// on another; a child process that never uses its parent's rings; and a
// frame's runs read from the last in the file to the first, so that a
// reader of a growing clip never finds a record's end without its start.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/io_uring.h>
#include <memory>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "OxmFile.h"
#include "chunk_batch.h"
#include "clip_fixture.h"
#include "fault_control.h"
#include "ring_probe.h"
#include "temp_dir.h"

namespace {

using oxm::platform::Chunk;
using oxm::platform::Transfer;
using oxmtest::ClipLayout;

using oxmtest::kernelHasIoUring;

// Page-aligned memory, so that reads go straight into it.
struct Aligned {
    explicit Aligned(size_t bytes) : size(bytes) {
        void* raw = nullptr;
        if (posix_memalign(&raw, 4096, bytes) != 0) std::abort();
        std::memset(raw, 0xEE, bytes);
        memory.reset(static_cast<uint8_t*>(raw));
    }
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> memory;
    size_t size;
    uint8_t* get() const { return memory.get(); }
};

class SharedRings : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("OXM_DISABLE_IO_URING");
        // Small fields keep the clip small while every role is there.
        layout.descriptors = {oxmtest::videoField(16), oxmtest::videoField(16), oxmtest::keyField(16),
                              oxmtest::keyField(16), oxmtest::audioStream()};
        path = dir.file("rings.oxm");
        oxmtest::writeClip(path, layout, kFrames);
        file = oxmtest::readWholeFile(path);
        for (const oxmtest::Descriptor& d : layout.descriptors) buffers.emplace_back(d.chunkSize);
    }
    void TearDown() override {
        oxm::platform::setRunHook(nullptr, nullptr);
        unsetenv("OXM_DISABLE_IO_URING");
    }
    uint64_t at(uint32_t frame, size_t d) const {
        return layout.dataStart + uint64_t{frame} * layout.recordSize() + layout.chunkOffset(d);
    }
    // Reads every role of `frame` and says whether each came back done
    // holding exactly the file's bytes.
    bool readsExactly(OxmFile& clip, uint32_t frame) {
        bool done[5] = {};
        clip.ReadData(frame, buffers[0].get(), &done[0], buffers[1].get(), &done[1], buffers[2].get(), &done[2],
                      buffers[3].get(), &done[3], buffers[4].get(), &done[4]);
        for (size_t d = 0; d < 5; ++d) {
            if (!done[d] || std::memcmp(buffers[d].get(), file.data() + at(frame, d), buffers[d].size) != 0) {
                return false;
            }
        }
        return true;
    }
    void forkAndReadEverywhere(int children, pid_t (*forkChild)() = fork);

    static constexpr uint32_t kFrames = 48;
    oxmtest::TempDir dir;
    std::string path;
    ClipLayout layout;
    std::vector<uint8_t> file;
    std::vector<Aligned> buffers;
};

// Many objects, each with its first batch behind it, hold no more rings than
// one does: the rings belong to the process. Without the ring there is none.
TEST_F(SharedRings, ThousandsOfObjectsDoNotEachMakeARing) {
    if (!kernelHasIoUring()) GTEST_SKIP() << "the kernel gives no io_uring here";
    // The first few objects may bring the process's few rings into being.
    for (uint32_t i = 0; i < 16; ++i) {
        OxmFile first(path.c_str());
        ASSERT_TRUE(readsExactly(first, i));
    }
    const int before = oxmtest::ringDescriptorCount();
    EXPECT_GE(before, 1);
    EXPECT_LE(before, 8);
    {
        std::vector<std::unique_ptr<OxmFile>> clips;
        for (uint32_t i = 0; i < 200; ++i) {
            clips.push_back(std::make_unique<OxmFile>(path.c_str()));
            ASSERT_TRUE(readsExactly(*clips.back(), i % kFrames)) << i;
        }
        EXPECT_EQ(oxmtest::ringDescriptorCount(), before);
    }
    EXPECT_EQ(oxmtest::ringDescriptorCount(), before);
}

// A child forked while frames are read ahead in flight, and the parent,
// each read every frame many times over: every read holds exactly its
// frame's bytes, and every process ends. The child never waits on its
// parent's ring (which would hang it, or hand it its parent's bytes).
void SharedRings::forkAndReadEverywhere(int children, pid_t (*forkChild)()) {
    OxmFile clip(path.c_str());
    ASSERT_TRUE(OxmFile_SetReadAhead(clip, 2));
    ASSERT_TRUE(readsExactly(clip, 0));
    ASSERT_TRUE(readsExactly(clip, 1));  // frames 2 and 3 now in flight
    const auto readAll = [&](uint32_t rounds) {
        for (uint32_t round = 0; round < rounds; ++round) {
            for (uint32_t f = 2; f < kFrames; ++f) {
                if (!readsExactly(clip, f)) return false;
            }
            // A jump back starts the sequence again, and its read-ahead.
            if (!readsExactly(clip, 0) || !readsExactly(clip, 1)) return false;
        }
        return true;
    };
    std::vector<pid_t> pids;
    for (int c = 0; c < children; ++c) {
        const pid_t pid = forkChild();
        ASSERT_GE(pid, 0);
        if (pid == 0) _exit(readAll(8) ? 0 : 1);
        pids.push_back(pid);
    }
    EXPECT_TRUE(readAll(8));
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid << " status " << status;
    }
}

TEST_F(SharedRings, AForkedChildReadsItsOwnFramesAndEnds) { forkAndReadEverywhere(1); }

TEST_F(SharedRings, FourForkedChildrenReadTheirOwnFramesAndEnd) { forkAndReadEverywhere(4); }

// _Fork runs no fork handlers: the child must still see that it is not the
// process that made the rings.
TEST_F(SharedRings, AChildOfAForkWithoutHandlersReadsItsOwnFramesAndEnds) {
#if defined(__SANITIZE_THREAD__)
    // The race detector's runtime keeps its own locks across fork through
    // handlers that _Fork skips: its child could hang in the runtime.
    GTEST_SKIP() << "ThreadSanitizer needs the fork handlers that _Fork skips";
#endif
    forkAndReadEverywhere(2, _Fork);
}

// Chunks started on one thread are awaited on another, while other queues
// on the same ring move their own: each completion reaches its own chunk.
// The queues are made on one thread, so they all take its ring, and each is
// then used on a thread of its own.
TEST_F(SharedRings, ChunksStartedOnOneThreadAreAwaitedOnAnother) {
    if (!kernelHasIoUring()) GTEST_SKIP() << "the kernel gives no io_uring here";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    constexpr int kQueues = 8;
    constexpr uint32_t kRounds = 40;
    std::vector<oxm::platform::ChunkQueueRoom> rooms(kQueues);
    std::vector<oxm::platform::ChunkQueueHandle> queues;
    for (oxm::platform::ChunkQueueRoom& room : rooms) queues.push_back(oxm::platform::makeChunkQueue(room));
    std::vector<std::thread> workers;
    std::vector<int> failures(kQueues, 0);
    for (int q = 0; q < kQueues; ++q) {
        workers.emplace_back([&, q] {
            oxm::platform::ChunkQueue* queue = queues[q].get();
            std::vector<Aligned> into;
            for (size_t d = 0; d < 5; ++d) into.emplace_back(layout.descriptors[d].chunkSize);
            for (uint32_t round = 0; round < kRounds; ++round) {
                const uint32_t frame = (round * 7 + static_cast<uint32_t>(q)) % kFrames;
                Chunk chunks[5];
                for (size_t d = 0; d < 5; ++d) {
                    chunks[d].position = at(frame, d);
                    chunks[d].buffer = into[d].get();
                    chunks[d].bytes = layout.descriptors[d].chunkSize;
                }
                bool started = false;
                // Started on a thread of its own, which ends before the wait.
                std::thread([&] {
                    started = oxm::platform::startChunks(queue, fd, Transfer::Read, chunks, 5);
                }).join();
                if (!started) {
                    ++failures[q];
                    continue;
                }
                oxm::platform::awaitChunks(queue, chunks, 5);
                for (size_t d = 0; d < 5; ++d) {
                    if (!chunks[d].ok || chunks[d].moved != chunks[d].bytes ||
                        std::memcmp(into[d].get(), file.data() + at(frame, d), chunks[d].bytes) != 0) {
                        ++failures[q];
                    }
                }
            }
        });
    }
    for (std::thread& w : workers) w.join();
    close(fd);
    for (int q = 0; q < kQueues; ++q) EXPECT_EQ(failures[q], 0) << "queue " << q;
}

// A block registered with the ring: a whole record read into it as one
// fixed-buffer request, and a chunk naming a registration the queue does not
// hold, which moves as plain memory; both hold exactly the file's bytes.
TEST_F(SharedRings, ReadsIntoRegisteredMemoryHoldTheFilesBytes) {
    if (!kernelHasIoUring()) GTEST_SKIP() << "the kernel gives no io_uring here";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    oxm::platform::ChunkQueueRoom room;
    oxm::platform::ChunkQueueHandle queue = oxm::platform::makeChunkQueue(room);
    ASSERT_TRUE(queue);
    Aligned block(layout.recordSize());
    const int32_t registration = oxm::platform::registerChunkMemory(queue.get(), block.get(), layout.recordSize());
    // A record is far below the smallest locked-memory limit a system sets.
    ASSERT_GE(registration, 0);
    for (uint32_t frame : {3u, 4u}) {
        SCOPED_TRACE(frame);
        std::memset(block.get(), 0xEE, block.size);
        Chunk chunks[5];
        for (size_t d = 0; d < 5; ++d) {
            chunks[d].position = at(frame, d);
            chunks[d].buffer = block.get() + layout.chunkOffset(d);
            chunks[d].bytes = layout.descriptors[d].chunkSize;
            // Frame 4 names a registration nobody made.
            chunks[d].registration = frame == 3 ? registration : 7;
        }
        ASSERT_TRUE(oxm::platform::startChunks(queue.get(), fd, Transfer::Read, chunks, 5));
        ASSERT_TRUE(oxm::platform::awaitChunksFor(queue.get(), chunks, 5, UINT32_MAX));
        for (const Chunk& c : chunks) EXPECT_TRUE(c.ok && c.moved == c.bytes);
        EXPECT_EQ(0, std::memcmp(block.get(), file.data() + at(frame, 0), layout.recordSize()));
    }
    oxm::platform::unregisterChunkMemory(queue.get(), registration, block.get());
    close(fd);
}

// A growing clip whose writer lays the record's end last: the reader's
// hook lays the whole record after the first run it reads comes back. The
// last run in the file is read first, so the reader can find the record's
// start without its end, never its end without its start.
TEST_F(SharedRings, AFrameIsReadFromItsLastRunToItsFirst) {
    struct Grower {
        int fd;
        uint64_t start;
        const uint8_t* record;
        uint32_t bytes;
        int calls = 0;
    };
    const uint32_t last = kFrames - 1;
    for (bool ring : {true, false}) {
        SCOPED_TRACE(ring ? "ring" : "vectored");
        if (ring) {
            unsetenv("OXM_DISABLE_IO_URING");
        } else {
            setenv("OXM_DISABLE_IO_URING", "1", 1);
        }
        oxmtest::writeClip(path, layout, kFrames);
        OxmFile clip(path.c_str());
        ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(at(last, 0))));
        Grower grower{open(path.c_str(), O_WRONLY | O_CLOEXEC), at(last, 0), file.data() + at(last, 0),
                      layout.recordSize()};
        ASSERT_GE(grower.fd, 0);
        oxm::platform::setRunHook(
            [](void* context, bool read, uint64_t, uint64_t) {
                auto* g = static_cast<Grower*>(context);
                if (!read || g->calls++ != 0) return;
                if (pwrite(g->fd, g->record, g->bytes, static_cast<off_t>(g->start)) != static_cast<ssize_t>(g->bytes)) {
                    std::abort();
                }
            },
            &grower);
        // Video field 1 and the sound: two runs, at the record's two ends.
        bool video = false, audio = false;
        clip.ReadData(last, buffers[0].get(), &video, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      buffers[4].get(), &audio);
        oxm::platform::setRunHook(nullptr, nullptr);
        close(grower.fd);
        EXPECT_GE(grower.calls, 2);
        EXPECT_FALSE(audio) << "the record's end was read after its start";
        EXPECT_TRUE(video) << OxmLib_LastError();
        EXPECT_EQ(0, std::memcmp(buffers[0].get(), file.data() + at(last, 0), buffers[0].size));
    }
}

}  // namespace
