// Whether a sound chunk header a caller hands to a frame write may be
// written: judged by the one reading of a header (audio_chunk_header.h), so
// that a header the writers let through is one the readers take, and held
// against the clip's cadence, so that it agrees with the clip's sound.
#ifndef OXMLIB2_CLIP_SOUND_HEADER_CHECK_H
#define OXMLIB2_CLIP_SOUND_HEADER_CHECK_H

#include <cstdint>

#include "base/failure.h"
#include "clip/clip_format.h"

namespace oxm {

// A header that breaks the format, or one that counts samples other than
// `cadenceSamples`, the count the clip's sound gives frame `frame`, is
// refused with an OXMLIB_ERROR_ARGUMENT failure naming the frame. A header of
// no samples (zeros: sound not laid yet) is taken.
Failure checkSoundHeaderToWrite(const unsigned char header[kAudioHeaderSize], uint32_t chunkBytes, uint32_t frame,
                                uint32_t cadenceSamples);

}  // namespace oxm

#endif
