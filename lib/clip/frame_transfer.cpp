// Whole-frame transfers and cutting. A frame's chunks move as one batch
// through the streaming handle: submitted together and waited for together
// (platform/chunk_batch.h), each role with its own result. A buffer that
// handle can take (any buffer when it is buffered; one on its alignment,
// which every 4096-aligned buffer meets, when it is not) moves straight
// between the caller and the file. Any other buffer goes through its role's
// part of the clip's staging buffer, made once and reused, and the same
// handle, so that the system's cache never holds a copy that the unbuffered
// transfers bypass. Failures are recorded in role order once the batch is
// done, so the last one a call records is the one a role-by-role loop would
// have left.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "OxmFile.h"
#include "base/checked_size.h"
#include "base/last_error.h"
#include "clip/clip_failure.h"
#include "clip/clip_format.h"
#include "clip/clip_share.h"
#include "clip/frame_roles.h"
#include "clip/file_changes.h"
#include "clip/read_ahead.h"
#include "clip/sound_header_check.h"
#include "chunk_batch.h"
#include "file_io.h"
#include "page_memory.h"

namespace platform = oxm::platform;

namespace {

constexpr int kRoles = 5;
// The roles in the order they move: video field 1, key field 1, video field
// 2, key field 2, audio.
constexpr const char* kRoleNames[kRoles] = {"video field 1", "key field 1", "video field 2", "key field 2",
                                            "audio"};

const char* nameOf(const oxm::ClipShare* share) { return share != nullptr ? share->name.c_str() : nullptr; }

}  // namespace

// Records why role r of a frame moved nothing or not all: the clip lacks the
// stream (bytes 0), or the transfer failed or came up short.
void oxm::recordRoleFailure(const char* call, const oxm::ClipShare* share, uint32_t frame, int r, oxm::Transfer direction,
                       bool seamFailed, uint32_t moved, uint32_t bytes) {
    char what[64];
    std::snprintf(what, sizeof what, "frame %u, %s", frame, kRoleNames[r]);
    if (bytes == 0) {
        oxm::recordFailure(call, nameOf(share),
                           oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "%s: the clip has no such stream", what));
    } else {
        oxm::recordFailure(call, nameOf(share), oxm::transferFailure(direction, what, seamFailed, moved, bytes));
    }
}

namespace {


bool takesBuffer(const void* buffer, uint32_t alignment) {
    return alignment == 0 || reinterpret_cast<uintptr_t>(buffer) % alignment == 0;
}

// What became of one role of a frame transfer.
enum class RoleOutcome : uint8_t { NotAsked, NoStream, Moving, NoStaging, Failed, Done, Refused };

// The roles' places in transfer order, from the object's slots (whose type
// is the class's own, hence deduced).
template <typename Slot>
void placesFrom(const Slot& video1, const Slot& key1, const Slot& video2, const Slot& key2, const Slot& audio,
                oxm::RolePlace (&places)[kRoles], oxm::RecordSpan* span) {
    const Slot* const slots[kRoles] = {&video1, &key1, &video2, &key2, &audio};
    for (int r = 0; r < kRoles; ++r) {
        places[r].present = slots[r]->present;
        places[r].offset = slots[r]->offset;
        places[r].stride = slots[r]->stride;
        places[r].bytes = slots[r]->chunkSize;
    }
    if (!oxm::recordSpan(places, span)) *span = oxm::RecordSpan();
}

// A frame's roles as one call sees them: where each lies, and what became
// of it. `span` is the part of the record the roles cover, which is also the
// size of the clip's staging buffer.
struct FramePlan {
    oxm::RolePlace places[kRoles];
    oxm::RecordSpan span;
    RoleOutcome outcome[kRoles] = {};
};

// Marks each role the caller gave a buffer for as moving, or as missing
// from the clip; returns the roles that move as bits.
uint32_t planRoles(unsigned char* const (&buffers)[kRoles], FramePlan& plan) {
    uint32_t moving = 0;
    for (int r = 0; r < kRoles; ++r) {
        if (buffers[r] == nullptr) continue;
        plan.outcome[r] = plan.places[r].present ? RoleOutcome::Moving : RoleOutcome::NoStream;
        if (plan.outcome[r] == RoleOutcome::Moving) moving |= 1u << r;
    }
    return moving;
}

// The chunks of the roles still moving. A buffer the handle cannot take
// moves through its role's part of the staging buffer, which `stage` gives
// (null when there is no memory for it); a write's bytes are copied there
// first.
template <typename Stage>
uint32_t chunksFor(uint32_t frame, unsigned char* const (&buffers)[kRoles], oxm::Transfer direction,
                   uint32_t alignment, Stage stage, FramePlan& plan, platform::Chunk (&chunks)[kRoles],
                   int (&roleOf)[kRoles]) {
    uint32_t count = 0;
    for (int r = 0; r < kRoles; ++r) {
        if (plan.outcome[r] != RoleOutcome::Moving) continue;
        const oxm::RolePlace& place = plan.places[r];
        unsigned char* at = buffers[r];
        if (!takesBuffer(at, alignment)) {
            unsigned char* staging = stage();
            if (staging == nullptr) {
                plan.outcome[r] = RoleOutcome::NoStaging;
                continue;
            }
            at = staging + (place.offset - plan.span.base);
            if (direction == oxm::Transfer::Write) std::memcpy(at, buffers[r], place.bytes);
        }
        chunks[count].position = oxm::chunkPosition(place.stride, frame, place.offset);
        chunks[count].buffer = at;
        chunks[count].bytes = place.bytes;
        roleOf[count++] = r;
    }
    return count;
}

// Settles each moved role from its chunk, and returns which chunk served
// which role.
void settleRoles(const platform::Chunk (&chunks)[kRoles], const int (&roleOf)[kRoles], uint32_t count,
                 FramePlan& plan, const platform::Chunk* (&chunkOf)[kRoles]) {
    for (uint32_t i = 0; i < count; ++i) {
        const platform::Chunk& c = chunks[i];
        chunkOf[roleOf[i]] = &c;
        plan.outcome[roleOf[i]] = c.ok && c.moved == c.bytes ? RoleOutcome::Done : RoleOutcome::Failed;
    }
}

void recordNoStaging(const char* call, const oxm::ClipShare* share, uint32_t bytes) {
    oxm::recordFailure(call, nameOf(share),
                       oxm::makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "no memory for a %u-byte staging buffer", bytes));
}

// Records, in role order, why each role that was asked for did not move.
void reportRoles(const char* call, oxm::Transfer direction, const oxm::ClipShare* share, uint32_t frame,
                 const RoleOutcome (&outcome)[kRoles],
                 const platform::Chunk* const (&chunkOf)[kRoles], uint32_t stagingBytes) {
    for (int r = 0; r < kRoles; ++r) {
        if (outcome[r] == RoleOutcome::NoStream) {
            oxm::recordRoleFailure(call, share, frame, r, direction, false, 0, 0);
        } else if (outcome[r] == RoleOutcome::NoStaging) {
            recordNoStaging(call, share, stagingBytes);
        } else if (outcome[r] == RoleOutcome::Failed && chunkOf[r] != nullptr) {
            const platform::Chunk& c = *chunkOf[r];
            if (!c.ok) platform::noteSystemError(c.error);
            oxm::recordRoleFailure(call, share, frame, r, direction, !c.ok, c.moved, c.bytes);
        }
    }
}

// The roles still moving, as bits.
uint32_t movingRoles(const FramePlan& plan) {
    uint32_t roles = 0;
    for (int r = 0; r < kRoles; ++r) {
        if (plan.outcome[r] == RoleOutcome::Moving) roles |= 1u << r;
    }
    return roles;
}

// Hands out each moving role's bytes from the span read: each role ends as
// its own read would have, done, short where the file ends, or failed with
// the span's reason. `chunks` receive the roles' results for the report.
uint32_t endSpannedRead(const platform::Chunk& span, uint32_t frame, unsigned char* const (&buffers)[kRoles],
                        const FramePlan& plan, platform::Chunk (&chunks)[kRoles], int (&roleOf)[kRoles]) {
    const unsigned char* staging = span.buffer;
    uint32_t count = 0;
    for (int r = 0; r < kRoles; ++r) {
        if (plan.outcome[r] != RoleOutcome::Moving) continue;
        platform::Chunk& c = chunks[count];
        c.position = oxm::chunkPosition(plan.places[r].stride, frame, plan.places[r].offset);
        c.buffer = buffers[r];
        c.bytes = plan.places[r].bytes;
        roleOf[count++] = r;
    }
    oxm::endRolesFromSpan(span, chunks, count);
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(chunks[i].buffer, staging + (chunks[i].position - span.position), chunks[i].moved);
    }
    return count;
}

// Copies out the roles a frame read ahead served, and hands its slot back.
void copyOutAhead(oxm::FrameLane* lane, oxm::AheadFrame* ready, unsigned char* const (&buffers)[kRoles],
                  const FramePlan& plan) {
    if (ready == nullptr) return;
    for (int r = 0; r < kRoles; ++r) {
        const unsigned char* from = (ready->read.roles & (1u << r)) != 0 && buffers[r] != nullptr
                                        ? ready->read.roleBytes(plan.places[r])
                                        : nullptr;
        if (from != nullptr) std::memcpy(buffers[r], from, plan.places[r].bytes);
    }
    lane->finished(ready);
}

}  // namespace

// Room for every role of a record at once, each at its place in the
// record, since a batch moves them together. `call` null: the caller records
// the failure itself.
unsigned char* OxmFile::Staging(const char* call) {
    if (staging != nullptr) return staging;
    oxm::RolePlace places[kRoles];
    oxm::RecordSpan span;
    placesFrom(videoField1, keyField1, videoField2, keyField2, audio, places, &span);
    // Room too for the sectors around the span that a read around larger
    // sectors covers (spannedRead).
    uint64_t bytes = 0;
    if (span.bytes == 0 || !oxm::checkedAdd(span.bytes, 2 * oxm::kLargeSectorSize, &bytes) || bytes > UINT32_MAX) {
        return nullptr;
    }
    // Page memory: aligned for every unbuffered transfer there is.
    staging = static_cast<unsigned char*>(platform::allocatePages(bytes));
    if (staging == nullptr) {
        if (call != nullptr) recordNoStaging(call, share, span.bytes);
        return nullptr;
    }
    stagingBytes = static_cast<uint32_t>(bytes);
    return staging;
}

void OxmFile::ReadData(uint32_t frame, void* video1, bool* video1Done, void* video2, bool* video2Done, void* key1,
                       bool* key1Done, void* key2, bool* key2Done, void* audioBuffer, bool* audioDone) {
    static constexpr const char* kCall = "OxmFile::ReadData";
    unsigned char* const buffers[kRoles] = {static_cast<unsigned char*>(video1), static_cast<unsigned char*>(key1),
                                            static_cast<unsigned char*>(video2), static_cast<unsigned char*>(key2),
                                            static_cast<unsigned char*>(audioBuffer)};
    bool* const done[kRoles] = {video1Done, key1Done, video2Done, key2Done, audioDone};
    FramePlan plan;
    placesFrom(videoField1, keyField1, videoField2, keyField2, audio, plan.places, &plan.span);
    const uint32_t wanted = planRoles(buffers, plan);

    // A call that reads nothing leaves the file and the sequence alone.
    oxm::FrameLane* lane = wanted != 0 && share != nullptr ? share->lanes.obtain(this) : nullptr;
    if (lane != nullptr) lane->landFlights(streamHandle);
    const bool startsARun = lane != nullptr && lane->startsARun(frame);
    oxm::AheadFrame* ready = lane != nullptr ? lane->take(streamHandle, frame) : nullptr;
    if (ready != nullptr) {
        for (int r = 0; r < kRoles; ++r) {
            if (plan.outcome[r] == RoleOutcome::Moving && (ready->read.roles & (1u << r)) != 0 &&
                ready->read.roleBytes(plan.places[r]) != nullptr) {
                plan.outcome[r] = RoleOutcome::Done;  // copied out below, once the next reads are on their way
            }
        }
    }

    platform::Chunk chunks[kRoles];
    int roleOf[kRoles];
    uint32_t count = 0;
    // Roles off an unbuffered handle's sectors move in one request: the
    // aligned span that covers them all, into the staging buffer (page
    // memory with two sectors of room beyond the record span), their bytes
    // handed out once it has landed.
    platform::Chunk span;
    platform::Chunk* moving = chunks;
    uint32_t movingCount = 0;
    if (oxm::offTheSectors(plan.places, frame, movingRoles(plan), directAlignment)) {
        unsigned char* spanStaging = Staging(nullptr);
        if (spanStaging == nullptr) {
            for (RoleOutcome& o : plan.outcome) o = o == RoleOutcome::Moving ? RoleOutcome::NoStaging : o;
        } else if (oxm::alignedSpan(plan.places, frame, movingRoles(plan), directAlignment, &span)) {
            span.buffer = spanStaging;
            moving = &span;
            movingCount = 1;
        }
    } else {
        count = chunksFor(frame, buffers, oxm::Transfer::Read, directAlignment, [this] { return Staging(nullptr); },
                          plan, chunks, roleOf);
        movingCount = count;
    }
    // The frames after this one go to the disk behind it, while it moves
    // and while the frame read ahead is copied out. One chunk gains
    // nothing from a queue.
    platform::ChunkQueue* queue = lane != nullptr && (movingCount > 1 || lane->depth() > 0) ? lane->queue() : nullptr;
    const bool started = platform::startChunks(queue, streamHandle, platform::Transfer::Read, moving, movingCount);
    if (lane != nullptr) {
        if (startsARun) lane->refill(streamHandle, frame, plan.places, wanted, directAlignment);
        lane->noteRead(frame);
    }
    copyOutAhead(lane, ready, buffers, plan);
    if (started) {
        platform::awaitChunks(queue, moving, movingCount);
    } else {
        platform::moveChunks(nullptr, streamHandle, platform::Transfer::Read, moving, movingCount);
    }
    if (moving == &span) count = endSpannedRead(span, frame, buffers, plan, chunks, roleOf);

    const platform::Chunk* chunkOf[kRoles] = {};
    settleRoles(chunks, roleOf, count, plan, chunkOf);
    for (uint32_t i = 0; i < count; ++i) {
        const int r = roleOf[i];
        if (chunks[i].buffer != buffers[r]) std::memcpy(buffers[r], chunks[i].buffer, chunks[i].moved);
    }
    reportRoles(kCall, oxm::Transfer::Read, share, frame, plan.outcome, chunkOf, plan.span.bytes);
    for (int r = 0; r < kRoles; ++r) {
        if (done[r] != nullptr) *done[r] = plan.outcome[r] == RoleOutcome::Done;
    }
}

// The cached count covers the frame whether or not anything is written; a
// record written at all is kept whole (KeepRecord), else its roles report
// false. What this object had read ahead is dropped first.
void OxmFile::WriteData(uint32_t frame, const void* video1, bool* video1Done, const void* video2, bool* video2Done,
                        const void* key1, bool* key1Done, const void* key2, bool* key2Done, const void* audioBuffer,
                        bool* audioDone) {
    static constexpr const char* kCall = "OxmFile::WriteData";
    if (oxm::refusesWrites(share, kCall)) {
        for (bool* d : {video1Done, video2Done, key1Done, key2Done, audioDone}) {
            if (d != nullptr) *d = false;
        }
        return;
    }
    RaiseFrameCount(frame);
    // Only read from: a write never changes the caller's bytes.
    unsigned char* const buffers[kRoles] = {
        const_cast<unsigned char*>(static_cast<const unsigned char*>(video1)),
        const_cast<unsigned char*>(static_cast<const unsigned char*>(key1)),
        const_cast<unsigned char*>(static_cast<const unsigned char*>(video2)),
        const_cast<unsigned char*>(static_cast<const unsigned char*>(key2)),
        const_cast<unsigned char*>(static_cast<const unsigned char*>(audioBuffer))};
    bool* const done[kRoles] = {video1Done, key1Done, video2Done, key2Done, audioDone};
    FramePlan plan;
    placesFrom(videoField1, keyField1, videoField2, keyField2, audio, plan.places, &plan.span);
    const bool anyGiven = planRoles(buffers, plan) != 0;
    // A sound chunk whose header would break the clip's sound is not written.
    constexpr int kAudioRole = kRoles - 1;
    oxm::Failure refusal;
    if (plan.outcome[kAudioRole] == RoleOutcome::Moving) {
        refusal = oxm::checkSoundHeaderToWrite(buffers[kAudioRole], audio.chunkSize, frame, GetNoSamples(frame));
        if (refusal.failed()) plan.outcome[kAudioRole] = RoleOutcome::Refused;
    }
    oxm::FrameLane* lane = anyGiven && share != nullptr ? share->lanes.obtain(this) : nullptr;
    if (lane != nullptr) {
        lane->landFlights(streamHandle);
        lane->drop();
    }

    // Chunks off the unbuffered handle's sectors are written through the
    // buffered handle, whose cached bytes the system hands to later direct
    // reads (file_io.h).
    const bool spanned = oxm::offTheSectors(plan.places, frame, movingRoles(plan), directAlignment);
    platform::Chunk chunks[kRoles];
    int roleOf[kRoles];
    const uint32_t count = chunksFor(frame, buffers, oxm::Transfer::Write, spanned ? 0 : directAlignment,
                                     [this] { return Staging(nullptr); }, plan, chunks, roleOf);
    platform::moveChunks(lane != nullptr && count > 1 ? lane->queue() : nullptr,
                         spanned ? unalignedHandle : streamHandle, platform::Transfer::Write, chunks, count);

    const platform::Chunk* chunkOf[kRoles] = {};
    settleRoles(chunks, roleOf, count, plan, chunkOf);
    bool anyWritten = false;
    for (int r = 0; r < kRoles; ++r) anyWritten = anyWritten || plan.outcome[r] == RoleOutcome::Done;
    reportRoles(kCall, oxm::Transfer::Write, share, frame, plan.outcome, chunkOf, plan.span.bytes);
    if (plan.outcome[kAudioRole] == RoleOutcome::Refused) oxm::recordFailure(kCall, nameOf(share), refusal);
    // Every object reading ahead of this file reads the frame again.
    if (count > 0) oxm::noteFileChange(streamHandle, frame);
    const bool kept = !anyWritten || KeepRecord(frame, kCall);
    for (int r = 0; r < kRoles; ++r) {
        if (done[r] != nullptr) *done[r] = plan.outcome[r] == RoleOutcome::Done && kept;
    }
}

// Frames read ahead of the file, by any object, are read again after a cut.
bool OxmFile::CutOxm(uint32_t frames) {
    static constexpr const char* kCall = "OxmFile::CutOxm";
    if (oxm::refusesWrites(share, kCall)) return false;
    if (share != nullptr) {
        if (oxm::FrameLane* lane = share->lanes.obtain(this)) {
            lane->landFlights(streamHandle);
            lane->drop();
        }
    }
    for (const StreamSlot* slot : {&videoField1, &videoField2, &keyField1, &keyField2, &audio}) {
        if (!slot->present) continue;
        const bool cut = platform::setFileSize(unalignedHandle, oxm::chunkPosition(slot->stride, frames, slot->offset));
        oxm::noteFileChange(unalignedHandle, frames);
        if (cut) return true;
        oxm::recordFailure(kCall, share->name.c_str(),
                           oxm::systemFailure(platform::lastSystemError(), "cutting the file after %u frames", frames));
        return false;
    }
    oxm::recordFailure(kCall, nameOf(share), oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "the clip has no stream"));
    return false;
}
