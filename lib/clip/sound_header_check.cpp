#include "clip/sound_header_check.h"

#include <cstdio>
#include <cstring>

namespace oxm {

SoundHeaderReading readSoundHeader(const unsigned char* header, uint32_t chunkBytes) {
    static constexpr unsigned char kNoTag[4] = {0, 0, 0, 0};
    const AudioChunkHeader h = decodeAudioHeader(header);
    const bool tagged = std::memcmp(h.tag, kAudioTag, sizeof h.tag) == 0;
    SoundHeaderReading reading;
    if (h.byteCount == 0 && (tagged || std::memcmp(h.tag, kNoTag, sizeof h.tag) == 0)) return reading;
    reading.state = SoundHeaderState::Broken;
    const uint32_t room = chunkBytes > kAudioHeaderSize ? chunkBytes - kAudioHeaderSize : 0;
    if (!tagged) {
        std::snprintf(reading.why, sizeof reading.why, "the tag is not \"AS48\"");
    } else if (h.byteCount < 0) {
        std::snprintf(reading.why, sizeof reading.why, "it counts %d bytes of samples", h.byteCount);
    } else if (h.byteCount % kBytesPerSample != 0) {
        std::snprintf(reading.why, sizeof reading.why, "its %d bytes of samples are no whole number of samples",
                      h.byteCount);
    } else if (static_cast<uint32_t>(h.byteCount) > room) {
        std::snprintf(reading.why, sizeof reading.why, "its %d bytes of samples do not fit the chunk's %u",
                      h.byteCount, room);
    } else {
        reading.state = SoundHeaderState::Holds;
        reading.samples = static_cast<uint32_t>(h.byteCount) / kBytesPerSample;
    }
    return reading;
}

Failure checkSoundHeaderToWrite(const unsigned char* header, uint32_t chunkBytes, uint32_t frame,
                                uint32_t cadenceSamples) {
    const SoundHeaderReading reading = readSoundHeader(header, chunkBytes);
    if (reading.state == SoundHeaderState::Broken) {
        return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "frame %u, audio: refused, the chunk header breaks the format: %s",
                           frame, reading.why);
    }
    if (reading.state == SoundHeaderState::Holds && reading.samples != cadenceSamples) {
        return makeFailure(OXMLIB_ERROR_ARGUMENT, 0,
                           "frame %u, audio: refused, the chunk header counts %u samples where the clip's cadence "
                           "gives this frame %u",
                           frame, reading.samples, cadenceSamples);
    }
    return Failure{};
}

}  // namespace oxm
