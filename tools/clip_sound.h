// A clip's sound as the library describes it: what sound coming in is
// converted to, and what WAV and containers going out are told.
#ifndef OXM_TOOL_CLIP_SOUND_H
#define OXM_TOOL_CLIP_SOUND_H

#include <cstdint>

namespace oxmtool {

struct ClipSound {
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t bits = 0;  // of each value in the file
    // Bytes of one sample of every channel in an audio chunk.
    uint32_t sampleBytes() const { return channels * bits / 8; }
};

}  // namespace oxmtool

#endif
