// Helpers the flat-interface tests share: pool buffers with one owner, clip
// layouts, and the bytes the clip fixture puts in each chunk.
#ifndef OXMLIB2_TESTS_FLAT_FIXTURE_H
#define OXMLIB2_TESTS_FLAT_FIXTURE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OxmFile.h"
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

// A frame's five parts in pool buffers, one per role in buffer order, with
// the done flags of the last read.
struct FrameParts {
    explicit FrameParts(const oxmtest::ClipLayout& layout) {
        for (size_t d = 0; d < 5; ++d) parts.push_back(std::make_unique<PoolBuffer>(layout.descriptors[d].chunkSize));
    }
    // Reads every part; true when each was filled whole.
    bool read(OxmFile& clip, uint32_t frame) {
        clip.ReadData(frame, parts[0]->get(), &done[0], parts[1]->get(), &done[1], parts[2]->get(), &done[2],
                      parts[3]->get(), &done[3], parts[4]->get(), &done[4]);
        return allDone();
    }
    bool allDone() const { return done[0] && done[1] && done[2] && done[3] && done[4]; }
    bool noneDone() const { return !done[0] && !done[1] && !done[2] && !done[3] && !done[4]; }
    std::vector<std::unique_ptr<PoolBuffer>> parts;
    bool done[5] = {};
};

// The first sample of frame record `frame` under the 525-line cadence.
uint64_t firstSampleOf(uint32_t frame);

}  // namespace flattest

#endif
