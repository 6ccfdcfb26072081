// Helpers the flat-interface tests share: pool buffers with one owner, clip
// layouts, and the bytes the clip fixture puts in each chunk.
#ifndef OXMLIB2_TESTS_FLAT_FIXTURE_H
#define OXMLIB2_TESTS_FLAT_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "clip_fixture.h"

namespace flattest {

// A page-aligned buffer from the library's pool (unbuffered transfers need
// the alignment), handed back when it goes out of scope.
class PoolBuffer {
public:
    explicit PoolBuffer(uint32_t bytes);
    ~PoolBuffer();
    PoolBuffer(const PoolBuffer&) = delete;
    PoolBuffer& operator=(const PoolBuffer&) = delete;

    uint8_t* get() const { return address; }
    uint32_t size() const { return bytes; }
    std::vector<uint8_t> bytesHeld() const { return std::vector<uint8_t>(address, address + bytes); }

private:
    uint8_t* address;
    uint32_t bytes;
};

// Descriptors in buffer order: video field 1, video field 2, key field 1,
// key field 2, audio; each part optional.
oxmtest::ClipLayout clipLayout(uint32_t lines, bool video, bool key, bool audio,
                               uint32_t audioChunk = oxmtest::kAudio525);

// The chunk of descriptor `d` in frame record `frame` as writeClip lays it out
// with the 525-line cadence.
std::vector<uint8_t> expectedChunk(const oxmtest::ClipLayout& layout, size_t d, uint32_t frame);

// The first sample of frame record `frame` under the 525-line cadence.
uint64_t firstSampleOf(uint32_t frame);

}  // namespace flattest

#endif
