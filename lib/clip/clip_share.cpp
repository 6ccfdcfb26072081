/*
 * Counts the holders of a ClipShare, refuses writes to clips opened for reading only, and reads a
 * clip's sound cadence from its first chunk headers. Each holdShare must be matched by one
 * releaseShare; the release that takes the count from one to zero deletes the share.
 */
#include "clip/clip_share.h"

#include "file_io.h"

namespace oxm {

ClipShare* holdShare(ClipShare* share) {
    if (share != nullptr) share->holders.fetch_add(1, std::memory_order_relaxed);
    return share;
}

void releaseShare(ClipShare* share) {
    // acq_rel makes every holder's earlier writes visible to the holder that deletes.
    if (share != nullptr && share->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete share;
}

bool refusesWrites(const ClipShare* share, const char* call) {
    if (share == nullptr || !share->readOnly) return false;
    recordFailure(call, share->name.c_str(),
                  makeFailure(OXMLIB_ERROR_ACCESS, 0, "the clip is open for reading only"));
    return true;
}

bool readCadence(OxmHandle file, uint32_t stride, uint32_t offset, uint64_t frames, double framesPerSecond,
                 uint32_t cadence[kCadenceLength], Failure* why) {
    // At most frames 0 to 4: with 2 frames, headers 0 and 1 are read and the zeroed counts of
    // frames 2 to 4 leave those frames to fillCadence.
    const uint32_t known = frames < kCadenceLength ? static_cast<uint32_t>(frames) : kCadenceLength;
    int32_t byteCounts[kCadenceLength] = {};
    for (uint32_t i = 0; i < known; ++i) {
        unsigned char raw[kAudioHeaderSize];
        uint32_t got = 0;
        if (!platform::readAt(file, chunkPosition(stride, i, offset), raw, sizeof raw, &got)) {
            *why = systemFailure(platform::lastSystemError(), "reading the audio chunk header of frame %u", i);
            return false;
        }
        if (got != sizeof raw) {
            *why = makeFailure(OXMLIB_ERROR_DAMAGED, 0, "the audio chunk header of frame %u is cut short", i);
            return false;
        }
        byteCounts[i] = decodeAudioHeader(raw).byteCount;
    }
    fillCadence(framesPerSecond, known, byteCounts, cadence);
    return true;
}

}  // namespace oxm
