// Whole-frame transfers and cutting. A frame moves as one positioned
// whole-chunk transfer per role, straight between the caller's buffer and the
// streaming handle: no copy, no staging, no allocation.
#include <initializer_list>

#include "OxmFile.h"
#include "clip/clip_format.h"
#include "file_io.h"

namespace platform = oxm::platform;

namespace {

// The roles in the order they move: video field 1, key field 1, video field
// 2, key field 2, audio. A role without a buffer or a stream reports false
// and moves nothing; a failed role does not stop the others.
template <typename Slot, typename Buffer, typename Move>
void moveRoles(const Slot* const (&slots)[5], Buffer (&buffers)[5], bool* const (&done)[5], Move move) {
    for (int r = 0; r < 5; ++r) {
        const bool ok = buffers[r] != nullptr && slots[r]->present && move(*slots[r], buffers[r]);
        if (done[r] != nullptr) *done[r] = ok;
    }
}

}  // namespace

void OxmFile::ReadData(uint32_t frame, void* video1, bool* video1Done, void* video2, bool* video2Done, void* key1,
                       bool* key1Done, void* key2, bool* key2Done, void* audioBuffer, bool* audioDone) {
    const StreamSlot* const slots[5] = {&videoField1, &keyField1, &videoField2, &keyField2, &audio};
    void* buffers[5] = {video1, key1, video2, key2, audioBuffer};
    bool* const done[5] = {video1Done, key1Done, video2Done, key2Done, audioDone};
    moveRoles(slots, buffers, done, [&](const StreamSlot& slot, void* buffer) {
        uint32_t got = 0;
        return platform::readAt(streamHandle, oxm::chunkPosition(slot.stride, frame, slot.offset), buffer,
                                slot.chunkSize, &got) &&
               got == slot.chunkSize;
    });
}

void OxmFile::WriteData(uint32_t frame, const void* video1, bool* video1Done, const void* video2, bool* video2Done,
                        const void* key1, bool* key1Done, const void* key2, bool* key2Done, const void* audioBuffer,
                        bool* audioDone) {
    RaiseFrameCount(frame);
    const StreamSlot* const slots[5] = {&videoField1, &keyField1, &videoField2, &keyField2, &audio};
    const void* buffers[5] = {video1, key1, video2, key2, audioBuffer};
    bool* const done[5] = {video1Done, key1Done, video2Done, key2Done, audioDone};
    moveRoles(slots, buffers, done, [&](const StreamSlot& slot, const void* buffer) {
        uint32_t put = 0;
        return platform::writeAt(streamHandle, oxm::chunkPosition(slot.stride, frame, slot.offset), buffer,
                                 slot.chunkSize, &put) &&
               put == slot.chunkSize;
    });
}

bool OxmFile::CutOxm(uint32_t frames) {
    for (const StreamSlot* slot : {&videoField1, &videoField2, &keyField1, &keyField2, &audio}) {
        if (!slot->present) continue;
        return platform::setFileSize(unalignedHandle, oxm::chunkPosition(slot->stride, frames, slot->offset));
    }
    return false;
}
