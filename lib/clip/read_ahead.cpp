#include "clip/read_ahead.h"

#include <algorithm>
#include <new>

#include "base/buffer_pool.h"
#include "base/failure.h"
#include "base/last_error.h"
#include "clip/clip_format.h"
#include "clip/clip_share.h"
#include "clip/file_changes.h"

namespace oxm {

bool recordSpan(const RolePlace (&places)[kFrameRoles], RecordSpan* span, uint32_t roles) {
    uint64_t low = UINT64_MAX, high = 0;
    for (int r = 0; r < kFrameRoles; ++r) {
        const RolePlace& p = places[r];
        if (!p.present || (roles & (1u << r)) == 0) continue;
        if (p.offset < low) low = p.offset;
        if (uint64_t{p.offset} + p.bytes > high) high = uint64_t{p.offset} + p.bytes;
    }
    if (low == UINT64_MAX || high - low > UINT32_MAX) return false;
    span->base = static_cast<uint32_t>(low);
    span->bytes = static_cast<uint32_t>(high - low);
    return true;
}

bool offTheSectors(const RolePlace (&places)[kFrameRoles], uint32_t frame, uint32_t roles, uint32_t alignment) {
    if (alignment <= kSectorSize) return false;
    for (int r = 0; r < kFrameRoles; ++r) {
        if ((roles & (1u << r)) == 0) continue;
        const RolePlace& p = places[r];
        if (chunkPosition(p.stride, frame, p.offset) % alignment != 0 || p.bytes % alignment != 0) return true;
    }
    return false;
}

bool alignedSpan(const RolePlace (&places)[kFrameRoles], uint32_t frame, uint32_t roles, uint32_t alignment,
                 platform::Chunk* span) {
    uint64_t low = UINT64_MAX, high = 0;
    for (int r = 0; r < kFrameRoles; ++r) {
        if ((roles & (1u << r)) == 0) continue;
        const uint64_t at = chunkPosition(places[r].stride, frame, places[r].offset);
        low = std::min(low, at);
        high = std::max(high, at + places[r].bytes);
    }
    if (low == UINT64_MAX) return false;
    const uint64_t start = low - low % alignment;
    const uint64_t bytes = (high + alignment - 1) / alignment * alignment - start;
    if (bytes > UINT32_MAX) return false;
    span->position = start;
    span->bytes = static_cast<uint32_t>(bytes);
    return true;
}

uint32_t spanRoom(const RolePlace (&places)[kFrameRoles], uint32_t roles, uint32_t alignment) {
    RecordSpan record;
    if (!recordSpan(places, &record, roles)) return 0;
    const uint64_t room = uint64_t{record.bytes} + (alignment > kSectorSize ? 2 * uint64_t{alignment} : 0);
    return room > UINT32_MAX ? 0 : static_cast<uint32_t>(room);
}

void endRolesFromSpan(const platform::Chunk& span, platform::Chunk* roles, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        platform::Chunk& c = roles[i];
        const uint64_t into = c.position - span.position;
        c.moved = span.moved > into ? static_cast<uint32_t>(std::min<uint64_t>(c.bytes, span.moved - into)) : 0;
        c.ok = c.moved == c.bytes || span.ok;
        c.error = c.ok ? 0 : span.error;
    }
}

unsigned char* PoolMemory::reserve(uint32_t bytes) {
    if (memory != nullptr && held >= bytes) return memory;
    release();
    BufferPool* pool = libraryPool();
    memory = pool != nullptr ? static_cast<unsigned char*>(poolAllocate(*pool, bytes)) : nullptr;
    held = memory != nullptr ? bytes : 0;
    return memory;
}

void PoolMemory::release() {
    BufferPool* pool = libraryPool();
    if (memory != nullptr && pool != nullptr) poolFree(*pool, memory);
    memory = nullptr;
    held = 0;
}

const unsigned char* SpanRead::roleBytes(const RolePlace& place) const {
    const uint64_t into = chunkPosition(place.stride, frame, place.offset) - chunk.position;
    if (!chunk.ok || chunk.moved < into + place.bytes) return nullptr;
    return chunk.buffer + into;
}

bool SpanRead::aim(uint32_t at, const RolePlace (&places)[kFrameRoles], uint32_t wanted, uint32_t alignment,
                   platform::ChunkQueue* queue) {
    // Around larger sectors the span is on their grid; else it is exactly
    // the record's span (a grid of one byte).
    platform::Chunk aimed;
    if (!alignedSpan(places, at, wanted, offTheSectors(places, at, wanted, alignment) ? alignment : 1, &aimed)) {
        return false;
    }
    const uint32_t room = spanRoom(places, wanted, alignment);
    unsigned char* into = room >= aimed.bytes ? memory.reserve(room, queue) : nullptr;
    if (into == nullptr) return false;
    chunk = aimed;
    chunk.buffer = into;
    chunk.registration = memory.registration;
    frame = at;
    roles = wanted;
    return true;
}

unsigned char* RegisteredMemory::reserve(uint32_t bytes, platform::ChunkQueue* queue) {
    if (memory.size() < bytes) release(queue);
    unsigned char* into = memory.reserve(bytes);
    if (into == nullptr || into == refused) return into;
    // Asked each time, which costs nothing for a block the queue holds: a
    // child after fork holds none of its parent's and registers afresh.
    registration = platform::registerChunkMemory(queue, into, memory.size());
    if (registration < 0) refused = into;
    return into;
}

void RegisteredMemory::release(platform::ChunkQueue* queue) {
    if (registration >= 0) platform::unregisterChunkMemory(queue, registration, memory.data());
    registration = -1;
    refused = nullptr;
    memory.release();
}

void FrameLane::close() {
    while (flying > 0) {
        awaitFlight(flightAt(0));
        popFlight();
    }
    for (FlightRead& f : flights) f.staging.release(chunkQueue.get());
    setDepth(0);
    chunkQueue.reset();
    queueTried = false;
    owner = nullptr;
}

void FrameLane::awaitFlight(FlightRead& f) {
    if (!f.started) return;
    platform::awaitChunks(chunkQueue.get(), f.chunks, f.count);
    f.started = false;
}

bool FrameLane::awaitFlightFor(FlightRead& f, uint32_t timeoutMs) {
    if (!f.started) return true;
    if (!platform::awaitChunksFor(chunkQueue.get(), f.chunks, f.count, timeoutMs)) return false;
    f.started = false;
    f.landed = true;
    return true;
}

platform::ChunkQueue* FrameLane::queue() {
    if (!queueTried) {
        queueTried = true;
        chunkQueue = platform::makeChunkQueue(queueRoom);
    }
    return chunkQueue.get();
}

void FrameLane::setDepth(uint32_t frames) {
    drop();
    aheadDepth = frames < kMaxReadAhead ? frames : kMaxReadAhead;
    for (uint32_t i = aheadDepth + 1; i <= kMaxReadAhead; ++i) slots[i].read.release(chunkQueue.get());
    if (aheadDepth == 0) {
        slots[0].read.release(chunkQueue.get());
        if (watched) unwatchFile(this);
        watched = false;
    }
}

bool FrameLane::watch(OxmHandle file) {
    if (!watched) watched = watchFile(this, file);
    return watched;
}

void FrameLane::noteChangeFrom(uint32_t firstFrame) {
    uint32_t seen = staleFrom.load(std::memory_order_relaxed);
    while (firstFrame < seen &&
           !staleFrom.compare_exchange_weak(seen, firstFrame, std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
}

// Frames read ahead lie in frame order from slotAt(0): those a change
// touched are the tail of the line.
void FrameLane::dropFrom(uint32_t firstFrame) {
    for (uint32_t i = holding ? 1 : 0; i <= aheadDepth; ++i) {
        AheadFrame& slot = slotAt(i);
        if (!slot.live || slot.read.frame < firstFrame) continue;
        platform::awaitChunks(chunkQueue.get(), &slot.read.chunk, 1);
        slot.live = false;
    }
}

void FrameLane::drop() {
    if (aheadDepth > 0) {
        for (uint32_t i = 0; i <= aheadDepth; ++i) {
            if (!slots[i].live) continue;
            platform::awaitChunks(chunkQueue.get(), &slots[i].read.chunk, 1);
            slots[i].live = false;
        }
    }
    haveLast = false;
    served = false;
    holding = false;
    head = 0;
}

AheadFrame* FrameLane::take(OxmHandle file, uint32_t frame) {
    served = false;
    sizeJustSeen = false;
    if (aheadDepth == 0) return nullptr;
    const uint32_t stale = staleFrom.exchange(UINT32_MAX, std::memory_order_acq_rel);
    if (stale != UINT32_MAX) dropFrom(stale);
    AheadFrame& next = slotAt(0);
    if (!next.live || next.read.frame != frame) {
        drop();
        return nullptr;
    }
    platform::awaitChunks(chunkQueue.get(), &next.read.chunk, 1);
    // Another process may have cut the file since: what was read must still
    // be there.
    uint64_t size = 0;
    if (!platform::fileSize(file, &size) || size < next.read.chunk.position + next.read.chunk.moved) {
        drop();
        return nullptr;
    }
    sizeSeen = size;
    sizeJustSeen = true;
    holding = true;
    served = true;
    return &next;
}

// The frame copied out frees its slot, which becomes the last in line. Slots
// never move: the chunks in flight are known to the system by address.
void FrameLane::finished(AheadFrame* done) {
    if (aheadDepth == 0 || !holding || done != &slotAt(0)) return;
    done->live = false;
    holding = false;
    head = (head + 1) % (aheadDepth + 1);
}

void FrameLane::refill(OxmHandle file, uint32_t frame, const RolePlace (&places)[kFrameRoles], uint32_t wanted,
                       uint32_t alignment) {
    platform::ChunkQueue* q = chunkQueue.get();
    if (q == nullptr || aheadDepth == 0 || wanted == 0 || !watch(file)) return;
    const uint32_t first = holding ? 1 : 0;
    bool sized = sizeJustSeen;
    uint32_t next = frame;
    for (uint32_t i = 0; i < aheadDepth; ++i) {
        if (next == UINT32_MAX) return;
        ++next;
        // A frame the file does not hold (past the end of the clip, or not
        // yet written to a growing one) is not read ahead: its read would
        // come back short and be dropped, having cost a request, and a call
        // to find where the file ends. The size is asked for at most once a
        // frame read (not again when take() has just asked it), and only
        // when the last one seen falls short.
        platform::Chunk record;
        if (!alignedSpan(places, next, wanted, 1, &record)) return;
        if (record.position + record.bytes > sizeSeen && !sized) {
            sized = true;
            if (!platform::fileSize(file, &sizeSeen)) sizeSeen = 0;
        }
        if (record.position + record.bytes > sizeSeen) return;
        AheadFrame& slot = slotAt(first + i);
        if (slot.live) {
            if (slot.read.frame == next && slot.read.roles == wanted) continue;
            // Not the frame that follows: the sequence was broken.
            dropFrom(0);
            return;
        }
        if (!slot.read.aim(next, places, wanted, alignment, q)) return;  // no memory: nothing more is read ahead
        if (!platform::startChunks(q, file, platform::Transfer::Read, &slot.read.chunk, 1)) return;
        slot.live = true;
    }
}

FrameLane* FrameLanes::obtain(const void* owner) {
    platform::LockGuard guard(lock);
    if (first.owner == owner) return &first;
    if (first.owner == nullptr) {
        first.owner = owner;
        return &first;
    }
    for (const std::unique_ptr<FrameLane>& lane : lanes) {
        if (lane->owner == owner) return lane.get();
    }
    std::unique_ptr<FrameLane> made(new (std::nothrow) FrameLane(owner));
    if (!made) return nullptr;
    try {
        lanes.push_back(std::move(made));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return lanes.back().get();
}

void FrameLanes::release(const void* owner, OxmHandle file) {
    std::unique_ptr<FrameLane> gone;
    {
        platform::LockGuard guard(lock);
        // The first lane is used by its owner alone, so closing it under
        // the lock waits for nobody else.
        if (first.owner == owner) {
            first.landFlights(file);
            first.close();
            return;
        }
        for (std::unique_ptr<FrameLane>& lane : lanes) {
            if (lane->owner != owner) continue;
            lane->landFlights(file);
            gone = std::move(lane);
            lane = std::move(lanes.back());
            lanes.pop_back();
            break;
        }
    }
    // Its reads in flight are waited for outside the lock.
}

}  // namespace oxm

namespace {

constexpr const char* kCallSetReadAhead = "OxmFile_SetReadAhead";

// The public class keeps its share private, and its read-ahead call is a
// free function the class does not name as a friend. An explicit
// instantiation may name a private member (the usual access checks do not
// apply to it), which is how this one call reaches the share.
oxm::ClipShare* OxmFile::*shareMember();
template <oxm::ClipShare* OxmFile::*Member>
struct ShareAccess {
    friend oxm::ClipShare* OxmFile::*shareMember() { return Member; }
};
template struct ShareAccess<&OxmFile::share>;

}  // namespace

bool OxmFile_SetReadAhead(OxmFile& clip, uint32_t frames) {
    oxm::PublicCall call(kCallSetReadAhead);
    oxm::ClipShare* share = clip.*shareMember();
    const char* name = share != nullptr ? share->name.c_str() : nullptr;
    if (share == nullptr) {
        oxm::recordFailure(kCallSetReadAhead, nullptr,
                           oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "read-ahead is for clip files; this object has none"));
        return false;
    }
    if (frames > oxm::kMaxReadAhead) {
        oxm::recordFailure(kCallSetReadAhead, name,
                           oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "read-ahead of %u frames: 0 to %u are taken",
                                            frames, oxm::kMaxReadAhead));
        return false;
    }
    oxm::FrameLane* lane = share->lanes.obtain(&clip);
    if (lane == nullptr) {
        oxm::recordFailure(kCallSetReadAhead, name,
                           oxm::makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "no memory for the read-ahead"));
        return false;
    }
    lane->setDepth(frames);
    return true;
}
