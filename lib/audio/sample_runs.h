// The plan shared by the four sample-accurate transfers: a span of samples
// split into one run per frame record it touches, each run at its exact byte
// position in the file and in the caller's buffer.
#ifndef OXMLIB2_AUDIO_SAMPLE_RUNS_H
#define OXMLIB2_AUDIO_SAMPLE_RUNS_H

#include <cstddef>
#include <cstdint>

#include "OxmFile.h"
#include "clip/clip_format.h"

namespace oxm {

// Consecutive samples of one frame record.
struct SampleRun {
    uint32_t frame;
    uint64_t chunkStart;     // the frame's audio chunk, where its header lies
    uint64_t filePosition;   // the run's first sample
    uint64_t bufferSample;   // the run's first sample, counted in the caller's buffer
    uint32_t samples;        // at least 1
    bool fromFrameStart;     // the run begins at the frame's first sample
};

// The caller's span must be addressable: `count` samples of `bufferSampleBytes`
// each, and a last sample number that does not overflow.
inline bool spanIsAddressable(int64_t first, uint32_t count, uint32_t bufferSampleBytes) {
    uint64_t bytes = 0;
    return first >= 0 && static_cast<uint64_t>(first) + (count - 1) <= static_cast<uint64_t>(INT64_MAX) &&
           checkedMultiply(count, bufferSampleBytes, &bytes) && bytes <= SIZE_MAX;
}

// Where the audio chunks lie: what the clip's audio role records, and the
// cadence places whose header broke the format (bit k: frames k, k + 5, ...).
struct AudioChunks {
    uint32_t stride;
    uint32_t offset;
    uint32_t chunkSize;
    uint32_t brokenSlots;
};

// Why forEachSampleRun stopped short.
struct SampleRunStop {
    bool visitFailed = false;  // a visit said so (and recorded why)
    bool damaged = false;      // the span crosses a frame of a broken cadence place
    uint32_t frame = 0;        // that frame
};

// The first frame from `firstFrame` to `lastFrame` whose cadence place is
// broken; false when there is none.
inline bool firstBrokenFrame(uint32_t brokenSlots, uint32_t firstFrame, uint32_t lastFrame, uint32_t* frame) {
    bool found = false;
    for (uint32_t k = 0; k < kCadenceLength; ++k) {
        if ((brokenSlots >> k & 1u) == 0) continue;
        const uint64_t f = uint64_t{firstFrame} + (k + kCadenceLength - firstFrame % kCadenceLength) % kCadenceLength;
        if (f > lastFrame || (found && f >= *frame)) continue;
        *frame = static_cast<uint32_t>(f);
        found = true;
    }
    return found;
}

// Calls visit(run) for every run of samples first to first + count - 1, in
// order, until one fails. The mapping comes from the clip's own (virtual)
// ComputeFrameNumber and GetNoSamples; the runs never hold more than `count`
// samples between them, whatever those report. A run that would reach past
// the end of its audio chunk (a frame whose header claims more samples than
// the chunk holds) fails before it moves: its bytes would belong to the next
// stream or record. A span across a frame of a broken cadence place fails
// before anything moves: where its samples would lie is not known, and
// splicing the sound on both sides of it would pass a gap off as whole.
// True when every requested sample was visited; else `stop` says why.
// Errors raised by ComputeFrameNumber pass out unchanged.
template <typename Visit>
bool forEachSampleRun(OxmFile& clip, const AudioChunks& chunks, int64_t first, uint32_t count,
                      uint32_t bufferSampleBytes, SampleRunStop* stop, Visit&& visit) {
    if (count == 0) return true;
    if (!spanIsAddressable(first, count, bufferSampleBytes)) return false;

    uint32_t firstFrame = 0, firstInFrame = 0, firstOffset = 0;
    uint32_t lastFrame = 0, lastInFrame = 0, lastOffset = 0;
    clip.ComputeFrameNumber(first, firstFrame, firstInFrame, firstOffset);
    clip.ComputeFrameNumber(first + (count - 1), lastFrame, lastInFrame, lastOffset);
    if (chunks.brokenSlots != 0 && firstBrokenFrame(chunks.brokenSlots, firstFrame, lastFrame, &stop->frame)) {
        stop->damaged = true;
        return false;
    }

    uint64_t remaining = count;
    for (uint64_t f = firstFrame; f <= lastFrame && remaining > 0; ++f) {
        const uint32_t frame = static_cast<uint32_t>(f);
        const uint64_t lo = frame == firstFrame ? firstOffset : 0;
        const uint64_t end = frame == lastFrame ? uint64_t{lastOffset} + 1 : clip.GetNoSamples(frame);
        if (end <= lo) continue;  // a frame record of no samples
        const uint64_t samples = end - lo;
        if (samples > remaining || kAudioHeaderSize + end * kBytesPerSample > chunks.chunkSize) return false;
        const uint64_t chunkStart = chunkPosition(chunks.stride, frame, chunks.offset);
        const SampleRun run{frame,
                            chunkStart,
                            chunkStart + kAudioHeaderSize + lo * kBytesPerSample,
                            count - remaining,
                            static_cast<uint32_t>(samples),
                            lo == 0};
        if (!visit(run)) {
            stop->visitFailed = true;
            return false;
        }
        remaining -= samples;
    }
    return remaining == 0;
}

}  // namespace oxm

#endif
