// Sample-accurate audio reads and writes through the buffered handle. Each
// frame record touched moves as one run at its exact byte position, so only
// the requested samples (and, when writing, the headers of the frames whose
// first sample is written) are touched; nothing is read back and rewritten.
#include <cstring>

#include "OxmFile.h"
#include "audio/sample_conversion.h"
#include "audio/sample_runs.h"
#include "clip/clip_format.h"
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

bool readAt(OxmHandle file, uint64_t position, void* into, uint32_t bytes) {
    uint32_t got = 0;
    return platform::readAt(file, position, into, bytes, &got) && got == bytes;
}

bool writeAt(OxmHandle file, uint64_t position, const void* from, uint32_t bytes) {
    uint32_t put = 0;
    return platform::writeAt(file, position, from, bytes, &put) && put == bytes;
}

// A frame whose first sample the run writes gets its header written anew;
// the header states the frame's full count of samples, also when the run ends
// before the frame's last sample. Other frames keep their headers.
bool writeHeaderOfStartedFrame(OxmHandle file, const SampleRun& run, uint32_t samplesInFrame) {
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

bool OxmFile::ReadAudioSamples_32(int64_t firstSample, uint32_t count, unsigned char* buffer) {
    if (!audio.present) return false;
    const oxm::AudioChunks chunks{audio.stride, audio.offset, audio.chunkSize};
    return oxm::forEachSampleRun(*this, chunks, firstSample, count, oxm::kBytesPerSample, [&](const SampleRun& run) {
        return inPieces(run, kMaxDirectSamples, [&](uint64_t position, uint64_t sample, uint32_t samples) {
            return readAt(unalignedHandle, position, buffer + sample * oxm::kBytesPerSample,
                          samples * oxm::kBytesPerSample);
        });
    });
}

bool OxmFile::ReadAudioSamples_16(int64_t firstSample, uint32_t count, unsigned char* buffer) {
    if (!audio.present) return false;
    const oxm::AudioChunks chunks{audio.stride, audio.offset, audio.chunkSize};
    int32_t staging[kStagingValues];
    return oxm::forEachSampleRun(*this, chunks, firstSample, count, kNarrowSampleBytes, [&](const SampleRun& run) {
        return inPieces(run, kStagingSamples, [&](uint64_t position, uint64_t sample, uint32_t samples) {
            if (!readAt(unalignedHandle, position, staging, samples * oxm::kBytesPerSample)) return false;
            oxm::narrowValues(staging, samples * oxm::kChannels, buffer + sample * kNarrowSampleBytes);
            return true;
        });
    });
}

// The cached frame count covers a frame before anything of it is written.
bool OxmFile::WriteAudioSamples_32(int64_t firstSample, uint32_t count, const unsigned char* buffer) {
    if (!audio.present) return false;
    const oxm::AudioChunks chunks{audio.stride, audio.offset, audio.chunkSize};
    return oxm::forEachSampleRun(*this, chunks, firstSample, count, oxm::kBytesPerSample, [&](const SampleRun& run) {
        RaiseFrameCount(run.frame);
        return writeHeaderOfStartedFrame(unalignedHandle, run, GetNoSamples(run.frame)) &&
               inPieces(run, kMaxDirectSamples, [&](uint64_t position, uint64_t sample, uint32_t samples) {
                   return writeAt(unalignedHandle, position, buffer + sample * oxm::kBytesPerSample,
                                  samples * oxm::kBytesPerSample);
               });
    });
}

// Unlike the 32-bit form, this one leaves the cached frame count alone.
bool OxmFile::WriteAudioSamples_16(int64_t firstSample, uint32_t count, const unsigned char* buffer) {
    if (!audio.present) return false;
    const oxm::AudioChunks chunks{audio.stride, audio.offset, audio.chunkSize};
    int32_t staging[kStagingValues];
    return oxm::forEachSampleRun(*this, chunks, firstSample, count, kNarrowSampleBytes, [&](const SampleRun& run) {
        return writeHeaderOfStartedFrame(unalignedHandle, run, GetNoSamples(run.frame)) &&
               inPieces(run, kStagingSamples, [&](uint64_t position, uint64_t sample, uint32_t samples) {
                   oxm::widenValues(buffer + sample * kNarrowSampleBytes, samples * oxm::kChannels, staging);
                   return writeAt(unalignedHandle, position, staging, samples * oxm::kBytesPerSample);
               });
    });
}
