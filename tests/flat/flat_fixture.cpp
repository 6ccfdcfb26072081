#include "flat_fixture.h"

#include <stdexcept>

#include "OxmFile.h"

namespace flattest {
namespace {
// Frame sample counts repeat every five records, so five frames hold 1601 + 1601 + 1602 + 1602 +
// 1602 = 8008 samples.
const uint32_t kCadence[5] = {1601, 1601, 1602, 1602, 1602};
}

// The constructor throws when the pool returns null, so no test goes on with a null buffer; the
// destructor hands the address back.
PoolBuffer::PoolBuffer(uint32_t size) : address(static_cast<uint8_t*>(OxmLib_Malloc(size))), bytes(size) {
    if (address == nullptr) throw std::runtime_error("the pool refused a test buffer");
}

PoolBuffer::~PoolBuffer() { OxmLib_Free(address); }

oxmtest::ClipLayout clipLayout(uint32_t lines, bool video, bool key, bool audio, uint32_t audioChunk) {
    oxmtest::ClipLayout layout;
    if (video) {
        layout.descriptors.push_back(oxmtest::videoField(lines));
        layout.descriptors.push_back(oxmtest::videoField(lines));
    }
    if (key) {
        layout.descriptors.push_back(oxmtest::keyField(lines));
        layout.descriptors.push_back(oxmtest::keyField(lines));
    }
    if (audio) layout.descriptors.push_back(oxmtest::audioStream(audioChunk));
    return layout;
}

// Sums the cadence over the frames before `frame`; for example, frame 2 gives 1601 + 1601 = 3202
// and frame 5 gives 8008.
uint64_t firstSampleOf(uint32_t frame) {
    uint64_t sample = 0;
    for (uint32_t f = 0; f < frame; ++f) sample += kCadence[f % 5];
    return sample;
}

std::vector<uint8_t> expectedChunk(const oxmtest::ClipLayout& layout, size_t d, uint32_t frame) {
    const oxmtest::Descriptor& descriptor = layout.descriptors[d];
    // A descriptor of kind 2 is built as audio from that frame's sample count and first sample;
    // any other kind is built as picture bytes keyed by frame, descriptor index and offset.
    if (descriptor.kind == 2) return oxmtest::audioChunk(descriptor.chunkSize, kCadence[frame % 5], firstSampleOf(frame));
    std::vector<uint8_t> chunk(descriptor.chunkSize);
    for (uint32_t k = 0; k < descriptor.chunkSize; ++k) chunk[k] = oxmtest::pictureByte(frame, d, k);
    return chunk;
}

}  // namespace flattest
