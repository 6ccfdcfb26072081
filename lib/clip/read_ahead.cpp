#include "clip/read_ahead.h"

#include <new>

#include "base/buffer_pool.h"
#include "base/failure.h"
#include "base/last_error.h"
#include "clip/clip_format.h"
#include "clip/clip_share.h"

namespace oxm {

bool recordSpan(const RolePlace (&places)[kFrameRoles], RecordSpan* span) {
    uint64_t low = UINT64_MAX, high = 0;
    for (const RolePlace& p : places) {
        if (!p.present) continue;
        if (p.offset < low) low = p.offset;
        if (uint64_t{p.offset} + p.bytes > high) high = uint64_t{p.offset} + p.bytes;
    }
    if (low == UINT64_MAX || high - low > UINT32_MAX) return false;
    span->base = static_cast<uint32_t>(low);
    span->bytes = static_cast<uint32_t>(high - low);
    return true;
}

void FrameLane::close() {
    drop();
    for (AheadFrame& slot : slots) releaseMemory(slot);
    chunkQueue.reset();
    queueTried = false;
    aheadDepth = 0;
    owner = nullptr;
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
    for (uint32_t i = aheadDepth; i < kMaxReadAhead; ++i) releaseMemory(slots[i]);
}

void FrameLane::releaseMemory(AheadFrame& slot) {
    BufferPool* pool = libraryPool();
    if (slot.memory != nullptr && pool != nullptr) poolFree(*pool, slot.memory);
    slot.memory = nullptr;
    slot.memoryBytes = 0;
}

void FrameLane::drop() {
    for (AheadFrame& slot : slots) {
        if (!slot.live) continue;
        platform::awaitChunks(chunkQueue.get(), slot.chunks, slot.count);
        slot.live = false;
    }
    haveLast = false;
    head = 0;
}

AheadFrame* FrameLane::take(uint32_t frame, uint64_t changes) {
    if (aheadDepth == 0) return nullptr;
    AheadFrame& next = slotAt(0);
    if (!next.live || next.frame != frame || next.changesAtStart != changes) {
        drop();
        return nullptr;
    }
    platform::awaitChunks(chunkQueue.get(), next.chunks, next.count);
    return &next;
}

// The frame copied out frees its slot, which becomes the last in line. Slots
// never move: the chunks in flight are known to the system by address.
void FrameLane::finished(AheadFrame* done) {
    if (aheadDepth == 0 || done != &slotAt(0)) return;
    done->live = false;
    head = (head + 1) % aheadDepth;
}

void FrameLane::refill(OxmHandle file, uint32_t frame, const RolePlace (&places)[kFrameRoles], uint32_t wanted,
                       uint64_t changes) {
    platform::ChunkQueue* q = chunkQueue.get();
    RecordSpan span;
    if (q == nullptr || aheadDepth == 0 || wanted == 0 || !recordSpan(places, &span)) return;
    BufferPool* pool = libraryPool();
    uint32_t next = frame;
    for (uint32_t i = 0; i < aheadDepth; ++i) {
        if (next == UINT32_MAX) return;
        ++next;
        AheadFrame& slot = slotAt(i);
        if (slot.live) {
            if (slot.frame == next) continue;
            // Not the frame that follows: the sequence was broken.
            drop();
            return;
        }
        if (slot.memory == nullptr || slot.memoryBytes < span.bytes) {
            releaseMemory(slot);
            slot.memory = pool != nullptr ? static_cast<unsigned char*>(poolAllocate(*pool, span.bytes)) : nullptr;
            if (slot.memory == nullptr) return;  // no memory: nothing more is read ahead
            slot.memoryBytes = span.bytes;
        }
        slot.count = 0;
        for (int r = 0; r < kFrameRoles; ++r) {
            const RolePlace& p = places[r];
            if (!p.present || (wanted & (1u << r)) == 0) continue;
            platform::Chunk& c = slot.chunks[slot.count];
            c = platform::Chunk();
            c.position = chunkPosition(p.stride, next, p.offset);
            c.buffer = slot.memory + (p.offset - span.base);
            c.bytes = p.bytes;
            slot.roles[slot.count++] = r;
        }
        if (!platform::startChunks(q, file, platform::Transfer::Read, slot.chunks, slot.count)) return;
        slot.live = true;
        slot.frame = next;
        slot.changesAtStart = changes;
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

void FrameLanes::release(const void* owner) {
    std::unique_ptr<FrameLane> gone;
    {
        platform::LockGuard guard(lock);
        // The first lane is used by its owner alone, so closing it under
        // the lock waits for nobody else.
        if (first.owner == owner) {
            first.close();
            return;
        }
        for (std::unique_ptr<FrameLane>& lane : lanes) {
            if (lane->owner != owner) continue;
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
                           oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "read-ahead of %u frames: 0, 1 or 2 are taken",
                                            frames));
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
