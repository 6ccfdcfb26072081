// Whole-frame transfers and cutting. A frame moves as one positioned
// whole-chunk transfer per role through the streaming handle. A buffer that
// handle can take (any buffer when it is buffered; one on its alignment,
// which every 4096-aligned buffer meets, when it is not) moves straight
// between the caller and the file. Any other buffer goes through the clip's
// staging buffer, made once and reused, and the same handle, so that the
// system's cache never holds a copy that the unbuffered transfers bypass.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "OxmFile.h"
#include "base/last_error.h"
#include "clip/clip_failure.h"
#include "clip/clip_format.h"
#include "clip/clip_share.h"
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

// Records why role r of a frame moved nothing or not all: the clip lacks the
// stream (bytes 0), or the transfer failed or came up short.
void recordRoleFailure(const char* call, const oxm::ClipShare* share, uint32_t frame, int r, bool seamFailed,
                       uint32_t moved, uint32_t bytes) {
    char what[64];
    std::snprintf(what, sizeof what, "frame %u, %s", frame, kRoleNames[r]);
    if (bytes == 0) {
        oxm::setLastFailuref(call, nameOf(share), 0, "%s: the clip has no such stream", what);
    } else {
        oxm::recordTransferFailure(call, nameOf(share), what, seamFailed, moved, bytes);
    }
}

bool takesBuffer(const void* buffer, uint32_t alignment) {
    return alignment == 0 || reinterpret_cast<uintptr_t>(buffer) % alignment == 0;
}

}  // namespace

unsigned char* OxmFile::Staging(const char* call) {
    if (staging != nullptr) return staging;
    uint32_t largest = 0;
    for (const StreamSlot* slot : {&videoField1, &videoField2, &keyField1, &keyField2, &audio}) {
        if (slot->present && slot->chunkSize > largest) largest = slot->chunkSize;
    }
    // Page memory: aligned for every unbuffered transfer there is.
    staging = static_cast<unsigned char*>(platform::allocatePages(largest));
    if (staging == nullptr) {
        oxm::setLastFailuref(call, share->name.c_str(), 0, "no memory for a %u-byte staging buffer", largest);
        return nullptr;
    }
    stagingBytes = largest;
    return staging;
}

void OxmFile::ReadData(uint32_t frame, void* video1, bool* video1Done, void* video2, bool* video2Done, void* key1,
                       bool* key1Done, void* key2, bool* key2Done, void* audioBuffer, bool* audioDone) {
    static constexpr const char* kCall = "OxmFile::ReadData";
    const StreamSlot* const slots[kRoles] = {&videoField1, &keyField1, &videoField2, &keyField2, &audio};
    void* const buffers[kRoles] = {video1, key1, video2, key2, audioBuffer};
    bool* const done[kRoles] = {video1Done, key1Done, video2Done, key2Done, audioDone};
    for (int r = 0; r < kRoles; ++r) {
        bool ok = false;
        const StreamSlot& slot = *slots[r];
        if (buffers[r] != nullptr && !slot.present) {
            recordRoleFailure(kCall, share, frame, r, false, 0, 0);
        } else if (buffers[r] != nullptr) {
            const bool direct = takesBuffer(buffers[r], directAlignment);
            unsigned char* into = direct ? static_cast<unsigned char*>(buffers[r]) : Staging(kCall);
            uint32_t got = 0;
            bool moved = false;
            if (into != nullptr) {
                moved = platform::readAt(streamHandle, oxm::chunkPosition(slot.stride, frame, slot.offset), into,
                                         slot.chunkSize, &got);
                if (!direct) std::memcpy(buffers[r], into, got);
                ok = moved && got == slot.chunkSize;
                if (!ok) recordRoleFailure(kCall, share, frame, r, !moved, got, slot.chunkSize);
            }
        }
        if (done[r] != nullptr) *done[r] = ok;
    }
}

// The cached count covers the frame whether or not anything is written; a
// record written at all is kept whole (KeepRecord), else its roles report
// false.
void OxmFile::WriteData(uint32_t frame, const void* video1, bool* video1Done, const void* video2, bool* video2Done,
                        const void* key1, bool* key1Done, const void* key2, bool* key2Done, const void* audioBuffer,
                        bool* audioDone) {
    static constexpr const char* kCall = "OxmFile::WriteData";
    RaiseFrameCount(frame);
    const StreamSlot* const slots[kRoles] = {&videoField1, &keyField1, &videoField2, &keyField2, &audio};
    const void* const buffers[kRoles] = {video1, key1, video2, key2, audioBuffer};
    bool* const done[kRoles] = {video1Done, key1Done, video2Done, key2Done, audioDone};
    bool written[kRoles] = {};
    bool anyWritten = false;
    for (int r = 0; r < kRoles; ++r) {
        const StreamSlot& slot = *slots[r];
        if (buffers[r] != nullptr && !slot.present) {
            recordRoleFailure(kCall, share, frame, r, false, 0, 0);
        } else if (buffers[r] != nullptr) {
            const bool direct = takesBuffer(buffers[r], directAlignment);
            const unsigned char* from = static_cast<const unsigned char*>(buffers[r]);
            if (!direct) {
                unsigned char* copy = Staging(kCall);
                if (copy != nullptr) std::memcpy(copy, from, slot.chunkSize);
                from = copy;
            }
            uint32_t put = 0;
            if (from != nullptr) {
                const bool moved = platform::writeAt(streamHandle, oxm::chunkPosition(slot.stride, frame, slot.offset),
                                                     from, slot.chunkSize, &put);
                written[r] = moved && put == slot.chunkSize;
                if (!written[r]) recordRoleFailure(kCall, share, frame, r, !moved, put, slot.chunkSize);
            }
            anyWritten = anyWritten || written[r];
        }
    }
    const bool kept = !anyWritten || KeepRecord(frame, kCall);
    for (int r = 0; r < kRoles; ++r) {
        if (done[r] != nullptr) *done[r] = written[r] && kept;
    }
}

bool OxmFile::CutOxm(uint32_t frames) {
    static constexpr const char* kCall = "OxmFile::CutOxm";
    for (const StreamSlot* slot : {&videoField1, &videoField2, &keyField1, &keyField2, &audio}) {
        if (!slot->present) continue;
        if (platform::setFileSize(unalignedHandle, oxm::chunkPosition(slot->stride, frames, slot->offset))) return true;
        oxm::setLastFailuref(kCall, share->name.c_str(), static_cast<int>(platform::lastSystemError()),
                             "cutting the file after %u frames", frames);
        return false;
    }
    oxm::setLastFailure(kCall, nameOf(share), "the clip has no stream", 0);
    return false;
}
