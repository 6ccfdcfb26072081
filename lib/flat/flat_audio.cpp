// Sample-accurate audio calls of the flat interface. Buffers hold the two
// channels interleaved; the first sample goes to the clip with its 64 bits
// unchanged.
#include "OxmFile.h"
#include "flat/flat_call.h"

// The count comes from the clip at each call, not from what the entry noted at open; 0 when no
// entry can be found or opened.
uint64_t ReadOxmNumberOfSamples(const char* fileName) {
    return oxm::onEntry("ReadOxmNumberOfSamples", fileName, uint64_t{0},
                        [](oxm::OpenFileEntry& entry) { return entry.clip->GetNoSamples(); });
}

// False when the entry cannot be had or the clip refuses, with the reason recorded; a message the
// clip raises is rethrown out of this call.
bool ReadOxmAudio_16(const char* fileName, uint64_t firstSample, uint32_t count, int16_t* buffer) {
    return oxm::onEntry("ReadOxmAudio_16", fileName, false, [&](oxm::OpenFileEntry& entry) {
        // The samples reach the clip as raw bytes; the clip alone decides how many bytes count
        // covers.
        return entry.clip->ReadAudioSamples_16(static_cast<int64_t>(firstSample), count,
                                               reinterpret_cast<unsigned char*>(buffer));
    });
}

bool ReadOxmAudio_32(const char* fileName, uint64_t firstSample, uint32_t count, int32_t* buffer) {
    return oxm::onEntry("ReadOxmAudio_32", fileName, false, [&](oxm::OpenFileEntry& entry) {
        return entry.clip->ReadAudioSamples_32(static_cast<int64_t>(firstSample), count,
                                               reinterpret_cast<unsigned char*>(buffer));
    });
}

// Runs under the same entry lock as the reads, so a write never overlaps another flat call on the
// same clip.
bool WriteOxmAudio_16(const char* fileName, uint64_t firstSample, uint32_t count, const int16_t* buffer) {
    return oxm::onEntry("WriteOxmAudio_16", fileName, false, [&](oxm::OpenFileEntry& entry) {
        return entry.clip->WriteAudioSamples_16(static_cast<int64_t>(firstSample), count,
                                                reinterpret_cast<const unsigned char*>(buffer));
    });
}

bool WriteOxmAudio_32(const char* fileName, uint64_t firstSample, uint32_t count, const int32_t* buffer) {
    return oxm::onEntry("WriteOxmAudio_32", fileName, false, [&](oxm::OpenFileEntry& entry) {
        return entry.clip->WriteAudioSamples_32(static_cast<int64_t>(firstSample), count,
                                                reinterpret_cast<const unsigned char*>(buffer));
    });
}
