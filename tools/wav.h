// WAV files: the header the tool writes (a clip's rate and channels; 32-bit
// as WAVE_FORMAT_EXTENSIBLE, 16-bit as plain PCM) and a reader of integer PCM.
#ifndef OXM_TOOL_WAV_H
#define OXM_TOOL_WAV_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "clip_sound.h"

namespace oxmtool {

class InputStream;

// The header of a WAV of `samples` samples of the clip's sound, each value
// of `bits` (16 or 32). Throws ToolError when the data would not fit a RIFF
// file's 32-bit sizes.
std::vector<uint8_t> wavHeader(uint64_t samples, uint16_t bits, const ClipSound& sound);

struct WavFormat {
    uint16_t formatTag = 0;        // the base tag; an extensible file gives its sub-format's
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    uint64_t dataBytes = 0;
    bool dataSizeKnown = true;     // false: read the data up to the end of the stream
};

// Reads a WAV up to the start of its sample data.
class WavReader {
public:
    // Throws ToolError (naming the stream) for anything but a WAV file of
    // integer PCM of 16, 24 or 32 bits.
    explicit WavReader(InputStream& stream);

    const WavFormat& format() const { return fmt; }
    // Reads up to `samples` sample frames into `out` (format().channels values
    // each), every value widened to 32 bits with its top bit in bit 31 (a
    // 16-bit value v becomes v x 65536). Returns the frames read; fewer only
    // at the end of the data. Throws ToolError for a sample cut short.
    size_t read(int32_t* out, size_t samples);

private:
    InputStream& stream;
    WavFormat fmt;
    uint64_t remaining;
    std::vector<uint8_t> raw;
};

// Throws ToolError when a clip of sound `clip` cannot hold this sound (its
// rate and channels are not the clip's).
void requireClipSound(const WavFormat& format, const ClipSound& clip, const std::string& name);

}  // namespace oxmtool

#endif
