// Frames in flight in the caller's buffers: a player keeps the device busy
// with up to eight frame reads at once, without a copy where its buffers
// allow. Each read goes to the object's queue when the queue has room, in
// the order submitted; one that finds no room (or no queue at all) waits in
// the lane and starts at a later wait, so the results are the same either
// way. Field buffers the streaming handle can take are read straight into;
// any other buffer, and bare samples, go through the read's own pool memory
// and are copied out when the read is waited for.
#include <chrono>
#include <cstring>

#include "OxmFile.h"
#include "base/last_error.h"
#include "clip/clip_failure.h"
#include "clip/clip_format.h"
#include "clip/clip_share.h"
#include "clip/frame_buffers.h"
#include "clip/frame_roles.h"
#include "clip/read_ahead.h"
#include "chunk_batch.h"

namespace platform = oxm::platform;

namespace {

constexpr const char* kCallSubmit = "OxmFile_SubmitRead";
constexpr const char* kCallWait = "OxmFile_WaitRead";

// The private members these calls need. An explicit instantiation may name
// a private member (access checks do not apply to its arguments), which is
// how free functions the class does not befriend reach them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-template-friend"  // one plain function per N is what is meant
#endif
template <int N>
struct Member {
    friend constexpr auto memberOf(Member<N>);
};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
template <int N, auto M>
struct Grant {
    friend constexpr auto memberOf(Member<N>) { return M; }
};
template struct Grant<0, &OxmFile::share>;
template struct Grant<1, &OxmFile::streamHandle>;
template struct Grant<2, &OxmFile::directAlignment>;
template struct Grant<3, &OxmFile::videoField1>;
template struct Grant<4, &OxmFile::keyField1>;
template struct Grant<5, &OxmFile::videoField2>;
template struct Grant<6, &OxmFile::keyField2>;
template struct Grant<7, &OxmFile::audio>;

template <int N>
auto& field(OxmFile& clip) {
    return clip.*memberOf(Member<N>{});
}

template <int N>
void placeOf(OxmFile& clip, oxm::RolePlace& place) {
    const auto& slot = field<N>(clip);
    place.present = slot.present;
    place.offset = slot.offset;
    place.stride = slot.stride;
    place.bytes = slot.chunkSize;
}

void placesOf(OxmFile& clip, oxm::RolePlace (&places)[oxm::kFrameRoles]) {
    placeOf<3>(clip, places[0]);
    placeOf<4>(clip, places[1]);
    placeOf<5>(clip, places[2]);
    placeOf<6>(clip, places[3]);
    placeOf<7>(clip, places[4]);
}

// Transfer order (video 1, key 1, video 2, key 2, sound) against the
// order of the caller's buffers and their done bits (video 1, video 2, key
// 1, key 2, sound).
constexpr int kBufferOfRole[oxm::kFrameRoles] = {0, 2, 1, 3, 4};

bool takes(const void* buffer, uint32_t alignment) {
    return alignment == 0 || reinterpret_cast<uintptr_t>(buffer) % alignment == 0;
}

// Lays out a read whose roles lie off the handle's sectors (a device of
// 4096-byte sectors under a clip of 512-byte ones): one request for the
// aligned span that covers them all, into the read's own memory, and each
// role's chunk inside it, copied out when the read is waited for.
bool aimSpanned(oxm::FlightRead& f, uint32_t frame, uint32_t alignment, uint32_t wanted,
                const oxm::RolePlace (&places)[oxm::kFrameRoles], platform::ChunkQueue* queue) {
    platform::Chunk& span = f.chunks[0];
    span = platform::Chunk();
    if (!oxm::alignedSpan(places, frame, wanted, alignment, &span)) return false;
    const uint32_t room = oxm::spanRoom(places, wanted, alignment);
    unsigned char* staging = room >= span.bytes ? f.staging.reserve(room, queue) : nullptr;
    if (staging == nullptr) return false;
    span.buffer = staging;
    span.registration = f.staging.registration;
    f.count = 1;
    const uint64_t start = span.position;
    for (int r = 0; r < oxm::kFrameRoles; ++r) {
        if ((wanted & (1u << r)) == 0) continue;
        platform::Chunk& c = f.spanRoles[f.spanRoleCount];
        c = platform::Chunk();
        c.position = oxm::chunkPosition(places[r].stride, frame, places[r].offset);
        c.buffer = staging + (c.position - start);
        c.bytes = places[r].bytes;
        f.roles[f.spanRoleCount++] = r;
        f.stagedRoles |= 1u << r;
    }
    return true;
}

// Lays out the read's chunks: one per role, into the caller's buffer or
// into the read's own memory (registered with `queue`'s ring where it takes
// it) at the role's place in the span of the staged roles.
bool aimFlight(oxm::FlightRead& f, uint32_t frame, uint32_t alignment,
               const oxm::RolePlace (&places)[oxm::kFrameRoles], platform::ChunkQueue* queue) {
    f.frame = frame;
    f.count = 0;
    f.stagedRoles = 0;
    f.spanRoleCount = 0;
    uint32_t wanted = 0;
    for (int r = 0; r < oxm::kFrameRoles; ++r) {
        void* into = f.made.role[kBufferOfRole[r]];
        if (into == nullptr || !places[r].present) continue;
        wanted |= 1u << r;
        if (!takes(into, alignment)) f.stagedRoles |= 1u << r;
    }
    if (oxm::offTheSectors(places, frame, wanted, alignment)) return aimSpanned(f, frame, alignment, wanted, places, queue);
    oxm::RecordSpan span;
    unsigned char* staging = nullptr;
    if (f.stagedRoles != 0) {
        if (!oxm::recordSpan(places, &span, f.stagedRoles)) return false;
        staging = f.staging.reserve(span.bytes, queue);
        if (staging == nullptr) return false;
    }
    for (int r = 0; r < oxm::kFrameRoles; ++r) {
        if ((wanted & (1u << r)) == 0) continue;
        platform::Chunk& c = f.chunks[f.count];
        c = platform::Chunk();
        c.position = oxm::chunkPosition(places[r].stride, frame, places[r].offset);
        const bool staged = (f.stagedRoles & (1u << r)) != 0;
        c.buffer = staged ? staging + (places[r].offset - span.base)
                          : static_cast<unsigned char*>(f.made.role[kBufferOfRole[r]]);
        c.registration = staged ? f.staging.registration : -1;
        c.bytes = places[r].bytes;
        f.roles[f.count++] = r;
    }
    return true;
}

// Starts, in order, the reads waiting for room; true when `upTo` of them (from
// the oldest) are on their way.
void startWaiting(oxm::FrameLane& lane, OxmHandle file, uint32_t upTo) {
    for (uint32_t i = 0; i < lane.flightCount() && i < upTo; ++i) {
        oxm::FlightRead& f = lane.flightAt(i);
        if (f.started) continue;
        if (f.count == 0 || !platform::startChunks(lane.queue(), file, platform::Transfer::Read, f.chunks, f.count)) {
            return;
        }
        f.started = true;
    }
}

// Moves what is still to move of the oldest read: on the queue, or by
// vectored transfers when the queue has no room or there is none.
void landOldest(oxm::FrameLane& lane, OxmHandle file) {
    oxm::FlightRead& f = lane.flightAt(0);
    startWaiting(lane, file, 1);
    if (f.started) {
        lane.awaitFlight(f);
    } else {
        platform::moveChunks(nullptr, file, platform::Transfer::Read, f.chunks, f.count);
    }
    f.landed = true;
}

// The read's results into the caller's buffers and their done bits; each
// role that did not move records why, as ReadData would, and the woven
// pictures and bare samples are made from the chunks that did.
bool settleFlight(OxmFile& clip, oxm::FlightRead& f) {
    oxm::ClipShare* share = field<0>(clip);
    bool done[oxm::kFrameRoles] = {};
    const platform::Chunk* ended = f.chunks;
    uint32_t roleCount = f.count;
    if (f.spanRoleCount != 0) {
        oxm::endRolesFromSpan(f.chunks[0], f.spanRoles, f.spanRoleCount);
        ended = f.spanRoles;
        roleCount = f.spanRoleCount;
    }
    for (uint32_t i = 0; i < roleCount; ++i) {
        const int r = f.roles[i];
        const platform::Chunk& c = ended[i];
        if (!c.ok || c.moved != c.bytes) {
            if (!c.ok) platform::noteSystemError(c.error);
            oxm::recordRoleFailure(kCallWait, share, f.frame, r, oxm::Transfer::Read, !c.ok, c.moved, c.bytes);
            continue;
        }
        if ((f.stagedRoles & (1u << r)) != 0) std::memcpy(f.made.role[kBufferOfRole[r]], c.buffer, c.bytes);
        done[kBufferOfRole[r]] = true;
    }
    oxm::Failure why;
    const uint32_t bits = oxm::finishRead(f.shape, f.made, done, f.frame, f.buffers, &why);
    if (why.failed()) oxm::recordFailure(kCallWait, share->name.c_str(), why);
    return !why.failed() && bits == oxm::askedBits(f.made);
}

oxm::FrameLane* laneOf(OxmFile& clip, const char* call) {
    oxm::ClipShare* share = field<0>(clip);
    if (share == nullptr) {
        oxm::recordFailure(call, nullptr,
                           oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "frames in flight are for clip files"));
        return nullptr;
    }
    oxm::FrameLane* lane = share->lanes.obtain(&clip);
    if (lane == nullptr) {
        oxm::recordFailure(call, share->name.c_str(), oxm::makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "out of memory"));
    }
    return lane;
}

// Whether the oldest read may go to the disk within `timeoutMs`: only a
// test's latch holds a read back.
bool mayStart(oxm::FrameLane& lane, uint32_t timeoutMs) {
    if (!lane.holdFlights.load(std::memory_order_acquire)) return true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (lane.holdFlights.load(std::memory_order_acquire)) {
        if (timeoutMs != UINT32_MAX && std::chrono::steady_clock::now() >= until) return false;
        platform::pause();
    }
    return true;
}

}  // namespace

namespace oxm {

void FrameLane::landFlights(OxmHandle file) {
    for (uint32_t i = 0; i < flying; ++i) {
        FlightRead& f = flightAt(i);
        if (f.landed) continue;
        startWaiting(*this, file, i + 1);
        if (f.started) {
            awaitFlight(f);
        } else {
            platform::moveChunks(nullptr, file, platform::Transfer::Read, f.chunks, f.count);
        }
        f.landed = true;
    }
}

void holdFlights(OxmFile& clip, bool hold) {
    if (FrameLane* lane = laneOf(clip, "holdFlights")) lane->holdFlights.store(hold, std::memory_order_release);
}

}  // namespace oxm

bool OxmFile_SubmitRead(OxmFile& clip, uint32_t frame, OxmFrameBuffers* buffers) {
    oxm::PublicCall call(kCallSubmit);
    oxm::FrameLane* lane = laneOf(clip, kCallSubmit);
    if (lane == nullptr) return false;
    const char* name = field<0>(clip)->name.c_str();
    oxm::RolePlace places[oxm::kFrameRoles];
    placesOf(clip, places);
    if (lane->flightCount() == oxm::kMaxFramesInFlight) {
        oxm::recordFailure(kCallSubmit, name,
                           oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "%u reads are in flight already",
                                            oxm::kMaxFramesInFlight));
        return false;
    }
    oxm::FrameShape shape{};
    if (!oxm::describeFrame(clip, frame, &shape)) return false;
    const oxm::Failure refused = oxm::checkFrameBuffers(shape, buffers, oxm::Transfer::Read);
    if (refused.failed()) {
        oxm::recordFailure(kCallSubmit, name, refused);
        return false;
    }
    // Frames read ahead would be read a second time: the caller reads ahead itself.
    lane->drop();
    oxm::FlightRead& f = lane->pushFlight();
    f.buffers = buffers;
    f.shape = shape;
    f.made = oxm::FrameChunks();
    const oxm::Failure noRoom = oxm::prepareChunks(shape, *buffers, oxm::Transfer::Read, &f.made);
    if (noRoom.failed() || !aimFlight(f, frame, field<2>(clip), places, lane->queue())) {
        lane->popNewest();
        oxm::recordFailure(kCallSubmit, name,
                           noRoom.failed() ? noRoom
                                           : oxm::makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "no memory for the read"));
        return false;
    }
    if (!lane->holdFlights.load(std::memory_order_acquire)) {
        startWaiting(*lane, field<1>(clip), lane->flightCount());
    }
    return true;
}

bool OxmFile_WaitRead(OxmFile& clip, OxmFrameBuffers** completed, uint32_t timeoutMs) {
    oxm::PublicCall call(kCallWait);
    oxm::FrameLane* lane = laneOf(clip, kCallWait);
    if (lane == nullptr) return false;
    const char* name = field<0>(clip)->name.c_str();
    if (completed == nullptr || lane->flightCount() == 0) {
        oxm::recordFailure(kCallWait, name,
                           oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0,
                                            completed == nullptr ? "nowhere to put the buffers" : "no read in flight"));
        return false;
    }
    oxm::FlightRead& f = lane->flightAt(0);
    const auto began = std::chrono::steady_clock::now();
    const auto left = [&]() -> uint32_t {
        if (timeoutMs == UINT32_MAX) return UINT32_MAX;
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        return spent.count() >= timeoutMs ? 0 : timeoutMs - static_cast<uint32_t>(spent.count());
    };
    const OxmHandle file = field<1>(clip);
    if (!f.landed && !f.started && mayStart(*lane, timeoutMs)) startWaiting(*lane, file, 1);
    const bool ready = f.landed || (f.started ? lane->awaitFlightFor(f, left())
                                              : !lane->holdFlights.load(std::memory_order_acquire));
    if (!ready) {
        oxm::recordFailure(kCallWait, name,
                           oxm::makeFailure(OXMLIB_ERROR_IO, 0, "frame %u: still in flight after %u ms", f.frame,
                                            timeoutMs));
        return false;
    }
    if (!f.landed) landOldest(*lane, file);
    const bool all = settleFlight(clip, f);
    *completed = f.buffers;
    lane->popFlight();
    startWaiting(*lane, file, lane->flightCount());
    return all;
}
