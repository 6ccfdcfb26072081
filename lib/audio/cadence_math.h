// The five-frame audio cadence as plain arithmetic: how many samples a run of
// frame records holds, and which frame record holds a given sample. Nothing
// here touches a file, so every rule can be tested with numbers alone.
//
// Cadence entries come from chunk headers as they were stored, so a hostile
// header can make one of them anything up to 2^32 - 1. Every sum and product
// below is therefore formed in 64 bits, where it is exact: five entries sum to
// less than 2^35, and 2^32 frame records of at most 2^32 - 1 samples each hold
// less than 2^64.
#ifndef OXMLIB2_AUDIO_CADENCE_MATH_H
#define OXMLIB2_AUDIO_CADENCE_MATH_H

#include <cstdint>

#include "clip/clip_format.h"

namespace oxm {

// Samples in five consecutive frame records.
uint64_t cadenceTotal(const uint32_t cadence[kCadenceLength]);

// Samples held by frame records 0 to frames - 1.
uint64_t samplesInFrames(const uint32_t cadence[kCadenceLength], uint32_t frames);

struct SampleLocation {
    uint32_t frame;           // the frame record that holds the sample
    uint32_t samplesInFrame;  // that frame's count of samples
    uint32_t offset;          // the sample's index within the frame
};

enum class SampleLookup {
    Found,
    Negative,       // sample numbers start at 0
    NoSamples,      // the cadence holds no sample at all
    BeyondFrames,   // the sample would lie past frame record 2^32 - 1
};

// Where a sample lies. On BeyondFrames, `where->frame` holds the low 32 bits
// of the number of whole cadences before the sample, as the lookup had got so
// far; on the other failures `where` is left alone.
SampleLookup locateSample(const uint32_t cadence[kCadenceLength], int64_t sample, SampleLocation* where);

}  // namespace oxm

#endif
