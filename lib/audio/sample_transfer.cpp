// Sample-accurate audio reads and writes through the buffered handle. Each
// frame record touched moves as one run at its exact byte position, so only
// the requested samples (and, when writing, the headers of the frames whose
// first sample is written) are touched; nothing is read back and rewritten.
#include <cstdio>
#include <cstring>

#include "OxmFile.h"
#include "audio/sample_conversion.h"
#include "audio/sample_runs.h"
#include "base/last_error.h"
#include "clip/clip_failure.h"
#include "clip/clip_format.h"
#include "clip/clip_share.h"
#include "clip/file_changes.h"
#include "file_io.h"

namespace platform = oxm::platform;
using oxm::SampleRun;

namespace {

// The 16-bit forms stage file values on the stack: 1920 samples, the largest
// frame of either standard, so a frame's run moves in one system call.
constexpr uint32_t kStagingSamples = oxm::kMaxSamples625;
constexpr uint32_t kStagingValues = kStagingSamples * oxm::kChannels;
// The 32-bit forms move a run in one call; only a run that a hostile cadence
// made larger than any real frame is split, to keep byte counts within 32 bits.
constexpr uint32_t kMaxDirectSamples = 1u << 27;

constexpr uint32_t kNarrowSampleBytes = oxm::kChannels * oxm::kNarrowValueBytes;

// A run's transfer at its exact position; a failure is recorded for the call.
struct RunFile {
    const char* call;
    const char* name;
    OxmHandle file;
    uint32_t frame;  // the run's frame record, named in a failure
};

// True when the transfer moved all its bytes; else records why.
bool transferred(const RunFile& at, oxm::Transfer direction, bool moved, uint32_t done, uint32_t bytes) {
    if (moved && done == bytes) return true;
    char what[48];
    std::snprintf(what, sizeof what, "frame %u, audio samples", at.frame);
    oxm::recordFailure(at.call, at.name, oxm::transferFailure(direction, what, !moved, done, bytes));
    return false;
}

bool readAt(const RunFile& at, uint64_t position, void* into, uint32_t bytes) {
    uint32_t got = 0;
    const bool moved = platform::readAt(at.file, position, into, bytes, &got);
    return transferred(at, oxm::Transfer::Read, moved, got, bytes);
}

bool writeAt(const RunFile& at, uint64_t position, const void* from, uint32_t bytes) {
    uint32_t put = 0;
    const bool moved = platform::writeAt(at.file, position, from, bytes, &put);
    return transferred(at, oxm::Transfer::Write, moved, put, bytes);
}

// A frame whose first sample the run writes gets its header written anew;
// the header states the frame's full count of samples, also when the run ends
// before the frame's last sample. Other frames keep their headers.
bool writeHeaderOfStartedFrame(const RunFile& file, const SampleRun& run, uint32_t samplesInFrame) {
    if (!run.fromFrameStart) return true;
    oxm::AudioChunkHeader header{};
    std::memcpy(header.tag, oxm::kAudioTag, sizeof header.tag);
    header.byteCount = static_cast<int32_t>(samplesInFrame * oxm::kBytesPerSample);
    unsigned char bytes[oxm::kAudioHeaderSize];
    oxm::encodeAudioHeader(header, bytes);
    return writeAt(file, run.chunkStart, bytes, sizeof bytes);
}

// A run in pieces of at most `pieceSamples`: move(file position, buffer
// sample, samples) for each, in order, until one fails.
template <typename Move>
bool inPieces(const SampleRun& run, uint32_t pieceSamples, Move&& move) {
    for (uint32_t done = 0; done < run.samples;) {
        const uint32_t samples = run.samples - done < pieceSamples ? run.samples - done : pieceSamples;
        if (!move(run.filePosition + uint64_t{done} * oxm::kBytesPerSample, run.bufferSample + done, samples)) {
            return false;
        }
        done += samples;
    }
    return true;
}

}  // namespace

// Whether a transfer may start: the clip has sound, and a buffer is given
// for samples to move. A refusal is recorded for the call.
bool OxmFile::AudioCallMayRun(const char* call, uint32_t count, const void* buffer) {
    const char* name = share != nullptr ? share->name.c_str() : nullptr;
    if (!audio.present) {
        oxm::recordFailure(call, name, oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "the clip has no audio"));
        return false;
    }
    if (buffer == nullptr && count != 0) {
        oxm::recordFailure(call, name, oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "no buffer given for %u samples", count));
        return false;
    }
    return true;
}

namespace {

// Runs the plan, recording a failure of its own (a span that cannot be
// addressed, one across a frame whose sound cannot be placed) for the call
// when the visits themselves recorded none.
template <typename Visit>
bool runPlan(OxmFile& clip, const char* call, const char* name, const oxm::AudioChunks& chunks, int64_t first,
             uint32_t count, uint32_t bufferSampleBytes, Visit&& visit) {
    oxm::SampleRunStop stop;
    const bool ok = oxm::forEachSampleRun(clip, chunks, first, count, bufferSampleBytes, &stop, visit);
    if (ok || stop.visitFailed) return ok;
    if (stop.damaged) {
        oxm::recordFailure(call, name,
                           oxm::makeFailure(OXMLIB_ERROR_DAMAGED, 0,
                                            "frame %u, audio samples: the sound chunk header of frame %u, which gives "
                                            "the clip's cadence, breaks the format, so this frame's samples cannot "
                                            "be placed",
                                            stop.frame, stop.frame % oxm::kCadenceLength));
    } else {
        oxm::recordFailure(call, name,
                           oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0,
                                            "%u samples from sample %lld: past what the buffer or the clip's audio "
                                            "chunks can hold",
                                            count, static_cast<long long>(first)));
    }
    return false;
}

// The write of both sample widths: each frame record reached is counted
// (`raise`) before anything of it is written, a frame whose first sample is
// written gets its header anew, and the last record reached is kept whole
// (`keep`) afterwards, also when a later run failed. `piece` writes one piece
// of a run from the caller's buffer.
template <typename Raise, typename Keep, typename Piece>
bool writeSamples(OxmFile& clip, const char* call, const char* name, OxmHandle file, const oxm::AudioChunks& chunks,
                  int64_t first, uint32_t count, uint32_t bufferSampleBytes, uint32_t pieceSamples, Raise&& raise,
                  Keep&& keep, Piece&& piece) {
    bool reached = false;
    uint32_t firstFrame = 0, lastFrame = 0;
    const bool ok = runPlan(clip, call, name, chunks, first, count, bufferSampleBytes, [&](const SampleRun& run) {
        raise(run.frame);
        const RunFile at{call, name, file, run.frame};
        if (!reached) firstFrame = run.frame;
        reached = true;
        lastFrame = run.frame;
        return writeHeaderOfStartedFrame(at, run, clip.GetNoSamples(run.frame)) &&
               inPieces(run, pieceSamples, [&](uint64_t position, uint64_t sample, uint32_t samples) {
                   return piece(at, position, sample, samples);
               });
    });
    const bool kept = !reached || keep(lastFrame);
    if (reached) oxm::noteFileChange(file, firstFrame);  // read ahead of these frames: read again
    return ok && kept;
}

}  // namespace

bool OxmFile::ReadAudioSamples_32(int64_t firstSample, uint32_t count, unsigned char* buffer) {
    static constexpr const char* kCall = "OxmFile::ReadAudioSamples_32";
    if (!AudioCallMayRun(kCall, count, buffer)) return false;
    const oxm::AudioChunks chunks{audio.stride, audio.offset, audio.chunkSize, share->brokenSound};
    return runPlan(*this, kCall, share->name.c_str(), chunks, firstSample, count, oxm::kBytesPerSample,
                   [&](const SampleRun& run) {
                       const RunFile file{kCall, share->name.c_str(), unalignedHandle, run.frame};
                       return inPieces(run, kMaxDirectSamples, [&](uint64_t position, uint64_t sample, uint32_t samples) {
                           return readAt(file, position, buffer + sample * oxm::kBytesPerSample,
                                         samples * oxm::kBytesPerSample);
                       });
                   });
}

bool OxmFile::ReadAudioSamples_16(int64_t firstSample, uint32_t count, unsigned char* buffer) {
    static constexpr const char* kCall = "OxmFile::ReadAudioSamples_16";
    if (!AudioCallMayRun(kCall, count, buffer)) return false;
    const oxm::AudioChunks chunks{audio.stride, audio.offset, audio.chunkSize, share->brokenSound};
    int32_t staging[kStagingValues];
    return runPlan(*this, kCall, share->name.c_str(), chunks, firstSample, count, kNarrowSampleBytes,
                   [&](const SampleRun& run) {
                       const RunFile file{kCall, share->name.c_str(), unalignedHandle, run.frame};
                       return inPieces(run, kStagingSamples, [&](uint64_t position, uint64_t sample, uint32_t samples) {
                           if (!readAt(file, position, staging, samples * oxm::kBytesPerSample)) return false;
                           oxm::narrowValues(staging, samples * oxm::kChannels, buffer + sample * kNarrowSampleBytes);
                           return true;
                       });
                   });
}

bool OxmFile::WriteAudioSamples_32(int64_t firstSample, uint32_t count, const unsigned char* buffer) {
    static constexpr const char* kCall = "OxmFile::WriteAudioSamples_32";
    if (oxm::refusesWrites(share, kCall)) return false;
    if (!AudioCallMayRun(kCall, count, buffer)) return false;
    const oxm::AudioChunks chunks{audio.stride, audio.offset, audio.chunkSize, share->brokenSound};
    return writeSamples(
        *this, kCall, share->name.c_str(), unalignedHandle, chunks, firstSample, count, oxm::kBytesPerSample,
        kMaxDirectSamples, [this](uint32_t frame) { RaiseFrameCount(frame); },
        [this](uint32_t frame) { return KeepRecord(frame, kCall); },
        [&](const RunFile& at, uint64_t position, uint64_t sample, uint32_t samples) {
            return writeAt(at, position, buffer + sample * oxm::kBytesPerSample, samples * oxm::kBytesPerSample);
        });
}

bool OxmFile::WriteAudioSamples_16(int64_t firstSample, uint32_t count, const unsigned char* buffer) {
    static constexpr const char* kCall = "OxmFile::WriteAudioSamples_16";
    if (oxm::refusesWrites(share, kCall)) return false;
    if (!AudioCallMayRun(kCall, count, buffer)) return false;
    const oxm::AudioChunks chunks{audio.stride, audio.offset, audio.chunkSize, share->brokenSound};
    int32_t staging[kStagingValues];
    return writeSamples(
        *this, kCall, share->name.c_str(), unalignedHandle, chunks, firstSample, count, kNarrowSampleBytes,
        kStagingSamples, [this](uint32_t frame) { RaiseFrameCount(frame); },
        [this](uint32_t frame) { return KeepRecord(frame, kCall); },
        [&](const RunFile& at, uint64_t position, uint64_t sample, uint32_t samples) {
            oxm::widenValues(buffer + sample * kNarrowSampleBytes, samples * oxm::kChannels, staging);
            return writeAt(at, position, staging, samples * oxm::kBytesPerSample);
        });
}
