/*
 * Maps frame records to sample numbers and back over a five-entry cadence that repeats every five
 * frames. samplesInFrames multiplies whole cadences and adds the leftover entries. locateSample
 * divides by the cadence total to count whole cycles, then walks the entries of the cycle that
 * holds the sample.
 */
#include "audio/cadence_math.h"

namespace oxm {

uint64_t cadenceTotal(const uint32_t cadence[kCadenceLength]) {
    uint64_t total = 0;
    for (uint32_t k = 0; k < kCadenceLength; ++k) total += cadence[k];
    return total;
}

uint64_t samplesInFrames(const uint32_t cadence[kCadenceLength], uint32_t frames) {
    // Example: cadence 1602, 1601, 1602, 1601, 1602 (total 8008) and 7 frames gives 8008 + 1602 +
    // 1601 = 11211.
    uint64_t total = cadenceTotal(cadence) * (frames / kCadenceLength);
    for (uint32_t k = 0; k < frames % kCadenceLength; ++k) total += cadence[k];
    return total;
}

SampleLookup locateSample(const uint32_t cadence[kCadenceLength], int64_t sample, SampleLocation* where) {
    if (sample < 0) return SampleLookup::Negative;
    const uint64_t total = cadenceTotal(cadence);
    if (total == 0) return SampleLookup::NoSamples;

    const uint64_t wanted = static_cast<uint64_t>(sample);
    const uint64_t cycles = wanted / total;
    // Frame numbers are 32-bit: past 2^32 - 1 a frame number would wrap and
    // name a record near the start of the clip.
    if (cycles > UINT32_MAX / kCadenceLength) {
        where->frame = static_cast<uint32_t>(cycles);
        return SampleLookup::BeyondFrames;
    }
    uint64_t end = cycles * total;
    for (uint32_t k = 0; k < kCadenceLength; ++k) {
        end += cadence[k];
        if (end > wanted) {
            const uint64_t frame = cycles * kCadenceLength + k;
            // cycles can pass the check above and still land past 2^32 - 1: cycles = 858993459
            // puts entry k at frame 4294967295 + k.
            if (frame > UINT32_MAX) {
                where->frame = static_cast<uint32_t>(cycles);
                return SampleLookup::BeyondFrames;
            }
            where->frame = static_cast<uint32_t>(frame);
            where->samplesInFrame = cadence[k];
            where->offset = static_cast<uint32_t>(wanted - (end - cadence[k]));
            return SampleLookup::Found;
        }
    }
    // Unreachable: cycles * total <= wanted < (cycles + 1) * total.
    return SampleLookup::NoSamples;
}

}  // namespace oxm
