// What each clip object keeps for its frame transfers besides the members
// the public class declares: its chunk queue (made at its first frame
// transfer) and its read-ahead. The class has no room for more members, so
// these lanes live in the share that the object and its copies hold, one
// lane per object, found by the object's address; each lane is used only by
// its own object, so only finding, adding and removing lanes take a lock.
//
// Read-ahead keeps up to two frames after the last one read in flight into
// pool buffers. A frame read ahead is used only when nothing was written to
// or cut from the clip through any object of the share since its reads
// started (the share counts those changes); otherwise, and for every chunk
// that failed or came up short, the frame is read again when it is asked
// for, so a call returns exactly what it would have without read-ahead.
#ifndef OXMLIB2_CLIP_READ_AHEAD_H
#define OXMLIB2_CLIP_READ_AHEAD_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "OxmFile.h"
#include "chunk_batch.h"
#include "sync.h"

namespace oxm {

constexpr uint32_t kMaxReadAhead = 2;
constexpr int kFrameRoles = 5;  // in transfer order: video 1, key 1, video 2, key 2, audio

// Where one role's chunks lie: record n's chunk is at stride x n + offset.
struct RolePlace {
    bool present = false;
    uint32_t offset = 0;
    uint32_t stride = 0;
    uint32_t bytes = 0;
};

// The span of a frame record that holds every present role's chunk: a
// buffer of `bytes` holds each role at its offset less `base`. False when a
// clip has no stream or its span does not fit 32 bits.
struct RecordSpan {
    uint32_t base = 0;
    uint32_t bytes = 0;
};
bool recordSpan(const RolePlace (&places)[kFrameRoles], RecordSpan* span);

// One frame in flight, or done and waiting to be copied out.
struct AheadFrame {
    bool live = false;
    uint32_t frame = 0;
    uint64_t changesAtStart = 0;
    uint32_t count = 0;
    int roles[kFrameRoles] = {};
    platform::Chunk chunks[kFrameRoles];
    unsigned char* memory = nullptr;  // a pool buffer of memoryBytes, kept from frame to frame
    uint32_t memoryBytes = 0;
};

class FrameLane {
public:
    FrameLane() = default;
    explicit FrameLane(const void* owner) : owner(owner) {}
    ~FrameLane() { close(); }
    FrameLane(const FrameLane&) = delete;
    FrameLane& operator=(const FrameLane&) = delete;

    // The clip object this lane serves; null while unused.
    const void* owner = nullptr;

    // Drops what is in flight, gives the memory back and ends the queue:
    // the lane is as new, with no owner.
    void close();

    // The object's queue, made on its first use; null where the system has
    // none (transfers then go vectored, and nothing is read ahead).
    platform::ChunkQueue* queue();

    // 0 to kMaxReadAhead. Drops what is in flight; memory beyond the new
    // depth goes back to the pool.
    void setDepth(uint32_t frames);
    uint32_t depth() const { return aheadDepth; }

    // Whether a read of `frame` follows the last one read.
    bool follows(uint32_t frame) const { return haveLast && frame == lastFrame + 1; }
    void noteRead(uint32_t frame) {
        haveLast = true;
        lastFrame = frame;
    }

    // The frame read ahead for `frame`, its reads waited for, when it is the
    // next in flight and the clip has not changed since it started; else
    // drops everything in flight and gives null. Hand it back with
    // `finished` once copied out.
    AheadFrame* take(uint32_t frame, uint64_t changes);
    void finished(AheadFrame* frame);

    // Starts reads of the `aheadDepth` frames after `frame` that are not in
    // flight yet, for the roles in `wanted` (bit r for role r).
    void refill(OxmHandle file, uint32_t frame, const RolePlace (&places)[kFrameRoles], uint32_t wanted,
                uint64_t changes);

    // Waits for every read in flight and forgets the frames; the sequence
    // starts anew.
    void drop();

private:
    void releaseMemory(AheadFrame& slot);
    // The i-th frame in line after the last one read.
    AheadFrame& slotAt(uint32_t i) { return slots[(head + i) % aheadDepth]; }

    platform::ChunkQueueRoom queueRoom;
    platform::ChunkQueueHandle chunkQueue;  // last: ended before its room
    bool queueTried = false;
    uint32_t aheadDepth = 0;
    bool haveLast = false;
    uint32_t lastFrame = 0;
    // A ring of aheadDepth slots in frame order from `head`, live ones first.
    AheadFrame slots[kMaxReadAhead];
    uint32_t head = 0;
};

// The lanes of the objects that share one clip, and the count of changes
// (writes, cuts) made to it through any of them.
class FrameLanes {
public:
    FrameLanes() = default;
    FrameLanes(const FrameLanes&) = delete;
    FrameLanes& operator=(const FrameLanes&) = delete;

    // The lane of `owner`, made on first use; null without memory.
    FrameLane* obtain(const void* owner);
    // Drops what `owner` has in flight and frees its lane (its close).
    void release(const void* owner);

    // Called once a write or a cut through any object has finished.
    void noteChange() { changes.fetch_add(1, std::memory_order_acq_rel); }
    uint64_t changeCount() const { return changes.load(std::memory_order_acquire); }

private:
    platform::CriticalSection lock;
    // The first object to ask (nearly always the only one) has its lane
    // here, so that its first transfer allocates nothing; copies get theirs
    // from the heap.
    FrameLane first;
    std::vector<std::unique_ptr<FrameLane>> lanes;
    std::atomic<uint64_t> changes{0};
};

}  // namespace oxm

#endif
