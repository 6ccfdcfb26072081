// Sample counts and the sample-to-frame mapping of the clip object, on the
// cadence filled at open.
#include "OxmFile.h"
#include "audio/cadence_math.h"
#include "clip/messages.h"

uint64_t OxmFile::GetNoSamples() {
    if (!audio.present) return 0;
    return oxm::samplesInFrames(audioSamples, static_cast<uint32_t>(GetNoFrames()));
}

// A clip without audio never had its cadence filled: none of its frames holds
// a sample.
uint32_t OxmFile::GetNoSamples(uint32_t frame) {
    return audio.present ? audioSamples[frame % oxm::kCadenceLength] : 0;
}

void OxmFile::ComputeFrameNumber(int64_t sample, uint32_t& frame, uint32_t& samplesInFrame, uint32_t& offset) {
    if (!audio.present) throw oxm::kMsgSampleNotFound;
    oxm::SampleLocation where{frame, samplesInFrame, offset};
    const oxm::SampleLookup found = oxm::locateSample(audioSamples, sample, &where);
    frame = where.frame;
    if (found != oxm::SampleLookup::Found) throw oxm::kMsgSampleNotFound;
    samplesInFrame = where.samplesInFrame;
    offset = where.offset;
}
