// What each clip object keeps for its frame transfers besides the members
// the public class declares: its chunk queue (made at its first frame
// transfer), its read-ahead and its frames in flight. The class has no room
// for more members, so these lanes live in the share that the object and its
// copies hold, one lane per object, found by the object's address; each lane
// is used only by its own object, so only finding, adding and removing lanes
// take a lock.
//
// Read-ahead keeps up to eight frames after the last one read in flight into
// pool buffers, each frame's record read as one request. A frame read ahead
// is used only when no write or cut of the file in this process has touched
// it since its read started (every lane reading ahead is known by the file's
// identity, see file_changes.h) and the file still holds it when it is taken
// (one size check, so that a cut by another process is seen); otherwise, and
// for every part that came up short, the frame is read again when it is
// asked for, so a call returns exactly what it would have without read-ahead.
#ifndef OXMLIB2_CLIP_READ_AHEAD_H
#define OXMLIB2_CLIP_READ_AHEAD_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "OxmFile.h"
#include "chunk_batch.h"
#include "clip/frame_buffers.h"
#include "file_io.h"
#include "sync.h"

namespace oxm {

constexpr uint32_t kMaxReadAhead = 8;
constexpr uint32_t kMaxFramesInFlight = 8;
// kFrameRoles (frame_buffers.h): here in transfer order, video 1, key 1,
// video 2, key 2, audio.

// Where one role's chunks lie: record n's chunk is at stride x n + offset.
struct RolePlace {
    bool present = false;
    uint32_t offset = 0;
    uint32_t stride = 0;
    uint32_t bytes = 0;
};

// The span of a frame record that holds every present role's chunk (of
// those in `roles`, bit r for role r): a buffer of `bytes` holds each role at
// its offset less `base`. False when no such role is present or the span
// does not fit 32 bits.
struct RecordSpan {
    uint32_t base = 0;
    uint32_t bytes = 0;
};
// Whether the chunks of `roles` in record `frame` leave the grid of
// `alignment` (a device of 4096-byte sectors under a clip of 512-byte ones),
// so that they move in one span around the sectors instead of straight.
bool offTheSectors(const RolePlace (&places)[kFrameRoles], uint32_t frame, uint32_t roles, uint32_t alignment);
// Points `span` (position and bytes) at the `alignment` grid's span that
// covers the chunks of `roles` in record `frame`. False for no role, or a
// span past 4 GiB.
bool alignedSpan(const RolePlace (&places)[kFrameRoles], uint32_t frame, uint32_t roles, uint32_t alignment,
                 platform::Chunk* span);
// Bytes that hold the span of `roles` of any record read through a handle
// of `alignment` (the record span, plus a sector at either end where the
// span goes around larger sectors), so that memory kept from frame to frame
// is sized once, not again each time a span's rounding grows. 0 for no role
// or past 4 GiB.
uint32_t spanRoom(const RolePlace (&places)[kFrameRoles], uint32_t roles, uint32_t alignment);
// Ends each of `count` role chunks (position, buffer and bytes set) as its
// own read would have, from one read of the aligned span that covers them:
// done, short where the span fell short, or failed with the span's reason.
void endRolesFromSpan(const platform::Chunk& span, platform::Chunk* roles, uint32_t count);

bool recordSpan(const RolePlace (&places)[kFrameRoles], RecordSpan* span, uint32_t roles = 0x1F);

// Memory from the library's pool, kept from frame to frame and grown when
// a frame needs more.
class PoolMemory {
public:
    PoolMemory() = default;
    ~PoolMemory() { release(); }
    PoolMemory(const PoolMemory&) = delete;
    PoolMemory& operator=(const PoolMemory&) = delete;
    // At least `bytes`, page-aligned; null without memory.
    unsigned char* reserve(uint32_t bytes);
    void release();
    unsigned char* data() const { return memory; }
    uint32_t size() const { return held; }

private:
    unsigned char* memory = nullptr;
    uint32_t held = 0;
};

// Pool memory registered with a queue's ring while it is held, so that the
// kernel need not map its pages for every read into it; where the ring
// takes no registration it is read as plain memory.
struct RegisteredMemory {
    PoolMemory memory;
    int32_t registration = -1;
    // Memory the ring refused to register: not asked again while held.
    const unsigned char* refused = nullptr;
    // At least `bytes` (memory too small is replaced, its registration
    // ended first), registered with `queue` where it takes it; null without
    // memory.
    unsigned char* reserve(uint32_t bytes, platform::ChunkQueue* queue);
    // Ends the registration and gives the memory back; nothing may be in
    // flight into it.
    void release(platform::ChunkQueue* queue);
};

// A span of a record read as one request into registered memory (on a
// device whose sectors the record's chunks leave, the span on the sectors'
// grid that covers them).
struct SpanRead {
    uint32_t frame = 0;
    uint32_t roles = 0;  // bit r: role r is in the span
    platform::Chunk chunk;
    RegisteredMemory memory;
    // Role r's bytes when the read brought all of them; else null.
    const unsigned char* roleBytes(const RolePlace& place) const;
    // Points `chunk` at the span of record `frame`, read through `queue`
    // from a handle whose unbuffered transfers keep to `alignment` (0 or
    // 512: the clip's own sectors). False without memory.
    bool aim(uint32_t frame, const RolePlace (&places)[kFrameRoles], uint32_t roles, uint32_t alignment,
             platform::ChunkQueue* queue);
    void release(platform::ChunkQueue* queue) { memory.release(queue); }
};

// One frame read ahead.
struct AheadFrame {
    bool live = false;
    SpanRead read;
};

// One read of the caller's buffers in flight, a chunk per role. A role
// whose buffer the streaming handle can take is read straight into it; any
// other (and the bare samples, whose header is dropped) is read into the
// read's own memory and copied out at the wait.
struct FlightRead {
    OxmFrameBuffers* buffers = nullptr;
    uint32_t frame = 0;
    bool started = false;
    bool landed = false;  // moved: only the copy-out is left
    uint32_t count = 0;
    uint32_t stagedRoles = 0;  // bit r: role r went through `staging`
    int roles[kFrameRoles] = {};
    platform::Chunk chunks[kFrameRoles];
    // On a device whose sectors the clip's chunks do not fill, the roles go
    // in one aligned span into `staging`: `chunks[0]` is that span (`count`
    // 1) and these are the roles' own chunks inside it, ended from it when
    // the read lands. 0: each role is a chunk of its own.
    uint32_t spanRoleCount = 0;
    platform::Chunk spanRoles[kFrameRoles];
    RegisteredMemory staging;
    // What the clip holds in this frame, and the chunks the caller's
    // buffers make (scratch for woven pictures and the sound).
    FrameShape shape{};
    FrameChunks made;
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

    // Waits for the frames in flight, drops what is read ahead, gives the
    // memory back and ends the queue: the lane is as new, with no owner.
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
    // Whether a read of `frame` starts the frames after it: it follows the
    // last one read, or the last one was served from read-ahead. A player
    // that jumps (a loop, a cue) plays on from where it lands, so its first
    // frame there already has the next ones on their way; a caller that
    // reads here and there is never served, so nothing is read ahead for it.
    bool startsARun(uint32_t frame) const { return follows(frame) || served; }
    void noteRead(uint32_t frame) {
        haveLast = true;
        lastFrame = frame;
    }

    // The frame read ahead for `frame`, its read waited for, when it is the
    // next in line, nothing has changed it since its read started and `file`
    // still holds it; else drops everything read ahead and gives null. It is
    // held until `finished`, so that refill may start the frames after it
    // before it is copied out.
    AheadFrame* take(OxmHandle file, uint32_t frame);
    void finished(AheadFrame* frame);

    // Starts reads of the `aheadDepth` frames after `frame` that are not in
    // flight yet, for the roles in `wanted` (bit r for role r), through a
    // handle whose unbuffered transfers keep to `alignment`.
    void refill(OxmHandle file, uint32_t frame, const RolePlace (&places)[kFrameRoles], uint32_t wanted,
                uint32_t alignment);

    // Waits for every read in flight and forgets the frames; the sequence
    // starts anew.
    void drop();

    // A write or cut has touched `firstFrame` and the frames after it: their
    // reads ahead are not to be handed out. Any thread may call it.
    void noteChangeFrom(uint32_t firstFrame);

    // Frames in flight in the caller's buffers, oldest first.
    uint32_t flightCount() const { return flying; }
    FlightRead& flightAt(uint32_t i) { return flights[(flightHead + i) % kMaxFramesInFlight]; }
    FlightRead& pushFlight() {
        FlightRead& f = flightAt(flying++);
        f.started = f.landed = false;
        return f;
    }
    void popNewest() { --flying; }
    // Moves every read in flight, in order, so that another operation on
    // the object finds the file and the caller's buffers at rest; their
    // results stay for the waits.
    void landFlights(OxmHandle file);
    // Waits for the read's transfers, when they were started.
    void awaitFlight(FlightRead& read);
    // As awaitFlight, for at most `timeoutMs`: false, the read still in
    // flight, when the time ran out.
    bool awaitFlightFor(FlightRead& read, uint32_t timeoutMs);
    void popFlight() {
        flightHead = (flightHead + 1) % kMaxFramesInFlight;
        --flying;
    }
    // While held (a test's latch), reads submitted are kept from the disk.
    std::atomic<bool> holdFlights{false};

private:
    void dropFrom(uint32_t firstFrame);
    // The i-th frame in line after the last one read; the ring has one slot
    // more than the depth, for the frame being copied out.
    AheadFrame& slotAt(uint32_t i) { return slots[(head + i) % (aheadDepth + 1)]; }
    bool watch(OxmHandle file);

    platform::ChunkQueueRoom queueRoom;
    platform::ChunkQueueHandle chunkQueue;  // ended before its room, after the reads below
    bool queueTried = false;
    uint32_t aheadDepth = 0;
    bool haveLast = false;
    bool served = false;   // the last read was served from read-ahead
    bool holding = false;  // slotAt(0) is being copied out
    bool watched = false;  // known to the file's watch
    uint32_t lastFrame = 0;
    uint64_t sizeSeen = 0;       // the file's size when last asked
    bool sizeJustSeen = false;  // asked by this frame read's take()
    std::atomic<uint32_t> staleFrom{UINT32_MAX};
    AheadFrame slots[kMaxReadAhead + 1];
    uint32_t head = 0;
    FlightRead flights[kMaxFramesInFlight];
    uint32_t flightHead = 0;
    uint32_t flying = 0;
};

// A test's latch: while held, reads `clip` submits stay off the disk, so a
// wait with a timeout finds its read still in flight.
void holdFlights(OxmFile& clip, bool hold);

// The lanes of the objects that share one clip.
class FrameLanes {
public:
    FrameLanes() = default;
    FrameLanes(const FrameLanes&) = delete;
    FrameLanes& operator=(const FrameLanes&) = delete;

    // The lane of `owner`, made on first use; null without memory.
    FrameLane* obtain(const void* owner);
    // Lets every read `owner` has in flight land (through `file`, its
    // streaming handle) and frees its lane (its close).
    void release(const void* owner, OxmHandle file);

private:
    platform::CriticalSection lock;
    // The first object to ask (nearly always the only one) has its lane
    // here, so that its first transfer allocates nothing; copies get theirs
    // from the heap.
    FrameLane first;
    std::vector<std::unique_ptr<FrameLane>> lanes;
};

}  // namespace oxm

#endif
