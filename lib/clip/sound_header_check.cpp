/*
 * Vets a sound chunk header before a frame write: parseAudioChunkHeader judges its form, and its
 * sample count must match the cadence's count for the frame.
 */
#include "clip/sound_header_check.h"

#include "clip/audio_chunk_header.h"

namespace oxm {

Failure checkSoundHeaderToWrite(const unsigned char header[kAudioHeaderSize], uint32_t chunkBytes, uint32_t frame,
                                uint32_t cadenceSamples) {
    AudioChunkContents contents;
    const Failure broken = parseAudioChunkHeader(header, chunkBytes, &contents);
    if (broken.failed()) {
        return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "frame %u, audio: refused, %s", frame, broken.what);
    }
    // A count of zero passes: with a cadence of 1602, a header counting 0 is taken and one
    // counting 1600 is refused.
    if (contents.samples != 0 && contents.samples != cadenceSamples) {
        return makeFailure(OXMLIB_ERROR_ARGUMENT, 0,
                           "frame %u, audio: refused, the chunk header counts %u samples where the clip's cadence "
                           "gives this frame %u",
                           frame, contents.samples, cadenceSamples);
    }
    return Failure{};
}

}  // namespace oxm
