// The picture standards a clip can hold, and where its two fields go in a
// whole frame.
#ifndef OXM_TOOL_VIDEO_STANDARD_H
#define OXM_TOOL_VIDEO_STANDARD_H

#include <cstdint>

namespace oxmtool {

constexpr uint32_t kClipWidth = 720;
constexpr uint32_t kSampleRate = 48000;
constexpr uint32_t kChannels = 2;
constexpr uint32_t kAudioHeaderBytes = 16;     // "AS48", byte count, two zero words
constexpr uint32_t kSampleBytes = 8;           // two signed 32-bit values

struct VideoStandard {
    uint32_t fieldLines;
    uint32_t frameLines;
    uint32_t rateNumerator;       // frames per second
    uint32_t rateDenominator;
    bool field2OnTop;             // field 2 holds the frame's first raster line
    uint32_t aspectNumerator;     // pixel aspect ratio of a 4:3 picture
    uint32_t aspectDenominator;
    uint32_t samplesPerFiveFrames;
};

// 243 lines: 486-line frames, field 2 on top (field 1, the first in time, is
// the bottom field); 240 and 288: field 1 on top. Null for other counts.
const VideoStandard* standardForFieldLines(uint32_t fieldLines);

// The standard of a whole frame of width x height at num/den frames per
// second, or null when a clip cannot hold it.
const VideoStandard* standardForFrame(uint32_t width, uint32_t height, uint32_t numerator, uint32_t denominator);

// The standard of pictures `height` lines high at about num/den frames per
// second (within 1/10000: 2997/100 is 30000/1001): the one of that height,
// or for another height (pictures to be scaled) the one of that rate with
// the most common height. Null when no standard has the rate.
const VideoStandard* standardForRate(uint32_t height, uint32_t numerator, uint32_t denominator);

// Frames-per-second ratio for a clip's reported field rate: 50 gives 25/1,
// any other rate (60000/1001, or the default a clip keeps when nothing
// fixes its rate) gives 30000/1001.
void frameRateForFieldRate(double fieldsPerSecond, uint32_t* numerator, uint32_t* denominator);

// True when the field rate is exactly one the format fixes (60000/1001 or 50).
bool isStandardFieldRate(double fieldsPerSecond);

// Bytes of a picture chunk: width x bytesPerPixel x lines raised to 512.
uint32_t pictureChunkBytes(uint32_t lines, uint32_t bytesPerPixel);

}  // namespace oxmtool

#endif
