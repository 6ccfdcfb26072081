// Sound chunk headers, read and made; and OxmParseAudioChunk, their reading
// for callers that hold the chunk's bytes.
#include "clip/audio_chunk_header.h"

#include <cstring>

#include "OxmFile.h"
#include "base/last_error.h"

namespace oxm {

// Checks run in a fixed order: an all-zero header is taken first, so sound not yet laid never
// fails the tag test; then come the tag, the sign of the count, whole samples and room. On every
// failure `contents` is left as it was.
Failure parseAudioChunkHeader(const unsigned char header[kAudioHeaderSize], uint64_t chunkBytes,
                              AudioChunkContents* contents) {
    static constexpr unsigned char kZeros[kAudioHeaderSize] = {};
    // A header of all zero bytes yields the defaults: 0 samples, starting right after the header.
    if (std::memcmp(header, kZeros, kAudioHeaderSize) == 0) {
        *contents = AudioChunkContents{};
        return Failure{};
    }
    const AudioChunkHeader h = decodeAudioHeader(header);
    if (std::memcmp(h.tag, kAudioTag, sizeof kAudioTag) != 0) {
        return makeFailure(OXMLIB_ERROR_DAMAGED, 0, "a sound chunk header without its AS48 tag");
    }
    // A negative count is refused here, so the casts to unsigned further down only ever see counts
    // of zero or more.
    if (h.byteCount < 0) {
        return makeFailure(OXMLIB_ERROR_DAMAGED, 0, "a sound chunk header that counts %d bytes", h.byteCount);
    }
    if (h.byteCount % static_cast<int32_t>(kBytesPerSample) != 0) {
        return makeFailure(OXMLIB_ERROR_DAMAGED, 0, "a sound chunk header that counts %d bytes, not whole samples",
                           h.byteCount);
    }
    // Room is what the chunk holds after its header; a chunk no larger than the header gives 0
    // rather than wrapping. For example, a 1040-byte chunk leaves 1024, so a count of 1028 bytes
    // is refused.
    const uint64_t room = chunkBytes > kAudioHeaderSize ? chunkBytes - kAudioHeaderSize : 0;
    if (static_cast<uint64_t>(h.byteCount) > room) {
        return makeFailure(OXMLIB_ERROR_DAMAGED, 0, "a sound chunk header that counts %d bytes; its chunk holds %llu",
                           h.byteCount, static_cast<unsigned long long>(room));
    }
    // The division is exact, because the count was checked above to be whole samples.
    contents->samples = static_cast<uint32_t>(h.byteCount) / kBytesPerSample;
    contents->firstSampleOffset = kAudioHeaderSize;
    return Failure{};
}

// The reserved words stay zero because `h` is value-initialised. The result passes
// parseAudioChunkHeader whenever the chunk has room for `samples`.
void buildAudioChunkHeader(uint32_t samples, unsigned char header[kAudioHeaderSize]) {
    AudioChunkHeader h{};
    std::memcpy(h.tag, kAudioTag, sizeof kAudioTag);
    h.byteCount = static_cast<int32_t>(samples * kBytesPerSample);
    encodeAudioHeader(h, header);
}

}  // namespace oxm

// `count` is taken as the size of the whole chunk, so the caller's bytes bound how many samples
// may be claimed. Missing pointers give ARGUMENT, and fewer bytes than a header give END before
// any parse.
bool OxmParseAudioChunk(const void* chunk, size_t count, uint32_t* samples, uint32_t* firstSampleOffset) {
    static constexpr const char* kCall = "OxmParseAudioChunk";
    oxm::PublicCall call(kCall);
    oxm::Failure why;
    oxm::AudioChunkContents contents;
    if (chunk == nullptr || samples == nullptr || firstSampleOffset == nullptr) {
        why = oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "no chunk or no place for its counts given");
    } else if (count < oxm::kAudioHeaderSize) {
        why = oxm::makeFailure(OXMLIB_ERROR_END, 0, "%llu bytes, fewer than a sound chunk header's %u",
                               static_cast<unsigned long long>(count), oxm::kAudioHeaderSize);
    } else {
        why = oxm::parseAudioChunkHeader(static_cast<const unsigned char*>(chunk), count, &contents);
    }
    // On failure the reason is recorded under this call's name and the outputs are left untouched;
    // they are written only on success.
    if (why.failed()) {
        oxm::recordFailure(kCall, nullptr, why);
        return false;
    }
    *samples = contents.samples;
    *firstSampleOffset = contents.firstSampleOffset;
    return true;
}
