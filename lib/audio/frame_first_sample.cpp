// OxmFile_FirstSampleOfFrame: where a frame's sound starts in the clip's
// sample numbers, from the cadence the clip reports.
#include "OxmFile.h"
#include "audio/cadence_math.h"
#include "base/last_error.h"

bool OxmFile_FirstSampleOfFrame(OxmFile& clip, uint32_t frame, uint64_t* sample) {
    static constexpr const char* kCall = "OxmFile_FirstSampleOfFrame";
    oxm::PublicCall call(kCall);
    oxm::Failure why;
    if (sample == nullptr) {
        why = oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "no place for the sample number given");
    } else if (!clip.IsFielded()) {
        why = oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "a still has no sound");
    } else if (!clip.HasAudioChannel()) {
        why = oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "the clip has no sound");
    } else if (frame > clip.GetNoFrames()) {
        // The frame one past the last still has a first sample: the total.
        why = oxm::makeFailure(OXMLIB_ERROR_END, 0, "frame %u is past the clip's %llu frames", frame,
                               static_cast<unsigned long long>(clip.GetNoFrames()));
    }
    if (why.failed()) {
        oxm::recordFailure(kCall, nullptr, why);
        return false;
    }
    uint32_t cadence[oxm::kCadenceLength];
    for (uint32_t i = 0; i < oxm::kCadenceLength; ++i) cadence[i] = clip.GetNoSamples(i);
    *sample = oxm::samplesInFrames(cadence, frame);
    return true;
}
