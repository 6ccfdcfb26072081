// Sample counts and the sample-to-frame mapping of the clip object, on the
// cadence filled at open.
#include "OxmFile.h"
#include "audio/cadence_math.h"
#include "base/last_error.h"
#include "clip/clip_share.h"
#include "clip/messages.h"

uint64_t OxmFile::GetNoSamples() {
    if (!audio.present) return 0;
    return oxm::samplesInFrames(audioSamples, static_cast<uint32_t>(GetNoFrames()));
}

// A clip without audio never had its cadence filled: none of its frames holds
// a sample.
uint32_t OxmFile::GetNoSamples(uint32_t frame) {
    // Frame k uses cadence entry k mod 5, so frame 12 reads entry 2.
    return audio.present ? audioSamples[frame % oxm::kCadenceLength] : 0;
}

void OxmFile::ComputeFrameNumber(int64_t sample, uint32_t& frame, uint32_t& samplesInFrame, uint32_t& offset) {
    static constexpr const char* kCall = "OxmFile::ComputeFrameNumber";
    // The clip's name for failure records, or null when the clip has no share.
    const char* name = share != nullptr ? share->name.c_str() : nullptr;
    if (!audio.present) {
        oxm::recordFailure(kCall, name, oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "the clip has no audio"));
        throw oxm::kMsgSampleNotFound;
    }
    // Seeded with the caller's values, so a Negative or NoSamples lookup writes frame back
    // unchanged, while BeyondFrames writes the low bits of the cycle count.
    oxm::SampleLocation where{frame, samplesInFrame, offset};
    const oxm::SampleLookup found = oxm::locateSample(audioSamples, sample, &where);
    frame = where.frame;
    // NoSamples means every stored cadence entry is zero and is reported as damage. A negative
    // sample, or one too far out, is blamed on the argument.
    if (found != oxm::SampleLookup::Found) {
        oxm::recordFailure(kCall, name,
                           oxm::makeFailure(found == oxm::SampleLookup::NoSamples ? OXMLIB_ERROR_DAMAGED
                                                                                  : OXMLIB_ERROR_ARGUMENT,
                                            0, "sample %lld: %s", static_cast<long long>(sample),
                                            found == oxm::SampleLookup::Negative ? "sample numbers start at 0"
                                            : found == oxm::SampleLookup::NoSamples
                                                ? "the clip's cadence holds no samples"
                                                : "beyond the last frame a clip can have"));
        throw oxm::kMsgSampleNotFound;
    }
    // Only a found lookup reaches these two. On a throw they keep the caller's values.
    samplesInFrame = where.samplesInFrame;
    offset = where.offset;
}
