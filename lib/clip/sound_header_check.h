// What a sound chunk's 16-byte header says, and whether a header a caller
// hands in may be written. One judgement for the open, the sample transfers
// and the frame writes, so that a header the writers let through is one the
// readers take.
#ifndef OXMLIB2_CLIP_SOUND_HEADER_CHECK_H
#define OXMLIB2_CLIP_SOUND_HEADER_CHECK_H

#include <cstdint>

#include "base/failure.h"
#include "clip/clip_format.h"

namespace oxm {

enum class SoundHeaderState : uint8_t {
    NotLaid,  // no samples laid yet: a count of 0 (the record was written with its pictures alone)
    Holds,    // a well-formed header of `samples` samples
    Broken,   // a header no writer of the format makes: its count cannot be trusted
};

struct SoundHeaderReading {
    SoundHeaderState state = SoundHeaderState::NotLaid;
    uint32_t samples = 0;
    char why[96] = "";  // for Broken: what is wrong, e.g. "the tag is not \"AS48\""
};

// Judges a header read from, or bound for, a chunk of `chunkBytes` bytes.
// A count of 0 is "not laid" with the format's tag or with a tag of zeros;
// any other tag, a negative count, a count that is no whole number of
// samples or one the chunk cannot hold is broken. The reserved words are
// not looked at.
SoundHeaderReading readSoundHeader(const unsigned char* header, uint32_t chunkBytes);

// Whether a frame write may put `header` in frame `frame`'s chunk: a header
// not laid yet, or one of exactly `cadenceSamples`, the count the clip's
// sound gives that frame. Else an OXMLIB_ERROR_ARGUMENT failure naming the
// frame.
Failure checkSoundHeaderToWrite(const unsigned char* header, uint32_t chunkBytes, uint32_t frame,
                                uint32_t cadenceSamples);

}  // namespace oxm

#endif
