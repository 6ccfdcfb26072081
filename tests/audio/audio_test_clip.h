// Audio clips for the sample tests, with an oracle that finds a sample's bytes
// in the file by walking the frame records one by one, independently of the
// library's cadence arithmetic.
#ifndef OXMLIB2_TESTS_AUDIO_TEST_CLIP_H
#define OXMLIB2_TESTS_AUDIO_TEST_CLIP_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace oxmtest {

const std::vector<uint32_t> kCadence525 = {1601, 1601, 1602, 1602, 1602};

struct AudioTestClip {
    std::string path;
    ClipLayout layout;
    size_t audioIndex = 0;
    uint32_t frames = 0;
    std::vector<uint32_t> cadence;

    uint64_t chunkStart(uint32_t frame) const {
        return layout.dataStart + uint64_t{frame} * layout.recordSize() + layout.chunkOffset(audioIndex);
    }
    // Frame and offset of a sample, found by counting frame by frame.
    void locate(uint64_t sample, uint32_t* frame, uint32_t* offset) const {
        uint32_t f = 0;
        while (sample >= cadence[f % cadence.size()]) sample -= cadence[f++ % cadence.size()];
        *frame = f;
        *offset = static_cast<uint32_t>(sample);
    }
    uint64_t samplePosition(uint64_t sample) const {
        uint32_t frame = 0, offset = 0;
        locate(sample, &frame, &offset);
        return chunkStart(frame) + 16 + 8 * uint64_t{offset};
    }
    uint64_t firstSampleOf(uint32_t frame) const {
        uint64_t n = 0;
        for (uint32_t f = 0; f < frame; ++f) n += cadence[f % cadence.size()];
        return n;
    }
};

// A key stream before the audio puts the audio chunk away from the start of
// the record, and padding at the end of each record makes the record size
// differ from the sum of the chunks: a slip in either shows as wrong bytes.
inline ClipLayout paddedAudioLayout(uint32_t audioChunk = kAudio525) {
    ClipLayout layout;
    layout.descriptors = {keyField(240), audioStream(audioChunk)};
    layout.useChunkSum = false;
    layout.frameRecordSize = kKey240 + audioChunk + 1024;
    return layout;
}

inline AudioTestClip writeAudioClip(const TempDir& dir, const std::string& name, uint32_t frames,
                                    const std::vector<uint32_t>& cadence = kCadence525,
                                    const ClipLayout& layout = paddedAudioLayout()) {
    AudioTestClip clip;
    clip.path = dir.file(name);
    clip.layout = layout;
    clip.audioIndex = 1;
    clip.frames = frames;
    clip.cadence = cadence;
    writeClip(clip.path, layout, frames, cadence);
    return clip;
}

// The 32-bit file value of a sample's channel, read from the file's bytes.
inline int32_t fileValue(const std::vector<uint8_t>& bytes, const AudioTestClip& clip, uint64_t sample,
                         int channel) {
    return readI32(bytes, clip.samplePosition(sample) + 4 * channel);
}

inline void putI32(std::vector<uint8_t>& bytes, uint64_t at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Overwrites the byteCount of the first frames' chunk headers in the file.
inline void storeByteCounts(const AudioTestClip& clip, const std::vector<int32_t>& byteCounts) {
    std::vector<uint8_t> bytes = readWholeFile(clip.path);
    for (uint32_t f = 0; f < byteCounts.size(); ++f) putI32(bytes, clip.chunkStart(f) + 4, byteCounts[f]);
    writeWholeFile(clip.path, bytes);
}

// Caller buffers as the transfers see them.
inline std::vector<int32_t> wideValues(const std::vector<uint8_t>& bytes) {
    std::vector<int32_t> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}
inline std::vector<int16_t> narrowValues(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}


// What a write of `values` (two channel values a sample, as stored in the
// file) from sample `first` leaves in the file image: the samples, and a fresh
// header for every frame whose first sample is among them.
inline void applyWrite(std::vector<uint8_t>& image, const AudioTestClip& clip, uint64_t first,
                       const std::vector<int32_t>& values) {
    for (size_t i = 0; i < values.size() / 2; ++i) {
        uint32_t frame = 0, offset = 0;
        clip.locate(first + i, &frame, &offset);
        const uint64_t at = clip.chunkStart(frame) + 16 + 8 * uint64_t{offset};
        if (image.size() < at + 8) image.resize(at + 8, 0);
        putI32(image, at, values[2 * i]);
        putI32(image, at + 4, values[2 * i + 1]);
        if (offset == 0) {
            const uint64_t head = clip.chunkStart(frame);
            std::memcpy(image.data() + head, "AS48", 4);
            putI32(image, head + 4, static_cast<int32_t>(clip.cadence[frame % clip.cadence.size()] * 8));
            putI32(image, head + 8, 0);
            putI32(image, head + 12, 0);
        }
    }
    // The record of the last sample written is kept whole: the file ends no
    // earlier than that record does.
    if (values.size() >= 2) {
        uint32_t frame = 0, offset = 0;
        clip.locate(first + values.size() / 2 - 1, &frame, &offset);
        const uint64_t end = clip.layout.dataStart + (uint64_t{frame} + 1) * clip.layout.recordSize();
        if (image.size() < end) image.resize(end, 0);
    }
}

// Distinct values for every channel of every sample written by a test.
inline std::vector<int32_t> wideTestValues(uint32_t samples, uint32_t seed) {
    std::vector<int32_t> v(2 * size_t{samples});
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int32_t>(0x9E3779B9u * (i + seed) ^ (i << 3));
    return v;
}
inline std::vector<int16_t> narrowTestValues(uint32_t samples, uint32_t seed) {
    std::vector<int16_t> v(2 * size_t{samples});
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(40503u * (i + seed) + 7);
    return v;
}
inline std::vector<int32_t> widened(const std::vector<int16_t>& narrow) {
    std::vector<int32_t> out(narrow.size());
    for (size_t i = 0; i < narrow.size(); ++i) out[i] = static_cast<int32_t>(uint32_t(uint16_t(narrow[i])) << 16);
    return out;
}

// A caller buffer with a guard zone after it, to show that nothing is
// written past the bytes a transfer was given.
class GuardedBuffer {
public:
    static constexpr uint8_t kFill = 0xA5;
    static constexpr size_t kGuard = 64;
    explicit GuardedBuffer(size_t bytes) : used(bytes), storage(bytes + kGuard, kFill) {}
    unsigned char* data() { return storage.data(); }
    std::vector<uint8_t> contents() const { return {storage.begin(), storage.begin() + used}; }
    bool guardIntact() const {
        for (size_t i = used; i < storage.size(); ++i) {
            if (storage[i] != kFill) return false;
        }
        return true;
    }
    bool untouched() const {
        const auto filled = [](uint8_t b) { return b == kFill; };
        return guardIntact() && std::all_of(storage.begin(), storage.begin() + used, filled);
    }

private:
    size_t used;
    std::vector<uint8_t> storage;
};

// Writes `count` test values from `first` with the 16-bit or the 32-bit form;
// `stored` receives them as the file holds them (two a sample).
inline bool writeTestValues(OxmFile& file, bool narrow, uint64_t first, uint32_t count, uint32_t seed,
                            std::vector<int32_t>* stored) {
    const auto at = static_cast<int64_t>(first);
    if (narrow) {
        const std::vector<int16_t> values = narrowTestValues(count, seed);
        *stored = widened(values);
        return file.WriteAudioSamples_16(at, count, reinterpret_cast<const unsigned char*>(values.data()));
    }
    *stored = wideTestValues(count, seed);
    return file.WriteAudioSamples_32(at, count, reinterpret_cast<const unsigned char*>(stored->data()));
}

// Reads `count` samples with the 16-bit or the 32-bit form, widened to the
// file's form; false when the read fails or writes past its buffer.
inline bool readAsStored(OxmFile& file, bool narrow, uint64_t first, uint32_t count, std::vector<int32_t>* got) {
    const auto at = static_cast<int64_t>(first);
    GuardedBuffer buffer((narrow ? 4 : 8) * size_t{count});
    const bool ok = narrow ? file.ReadAudioSamples_16(at, count, buffer.data())
                           : file.ReadAudioSamples_32(at, count, buffer.data());
    *got = narrow ? widened(narrowValues(buffer.contents())) : wideValues(buffer.contents());
    return ok && buffer.guardIntact();
}

}  // namespace oxmtest

#endif
