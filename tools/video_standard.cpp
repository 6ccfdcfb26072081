/*
 * Looks up a clip's picture standard in a fixed table, by field lines, by exact frame size and
 * rate, or by approximate rate. It also derives frame rates from field rates and sector-rounded
 * picture chunk sizes.
 */
#include "video_standard.h"

namespace oxmtool {

namespace {

// Rows follow VideoStandard's field order; samplesPerFiveFrames is 5 x 48000 / rate, e.g. 5 x
// 48000 x 1001 / 30000 = 8008.
constexpr VideoStandard kStandards[] = {
    {243, 486, 30000, 1001, true, 10, 11, 8008},
    {240, 480, 30000, 1001, false, 10, 11, 8008},
    {288, 576, 25, 1, false, 12, 11, 9600},
};

constexpr uint32_t kSectorBytes = 512;

}  // namespace

const VideoStandard* standardForFieldLines(uint32_t fieldLines) {
    for (const VideoStandard& s : kStandards) {
        if (s.fieldLines == fieldLines) return &s;
    }
    return nullptr;
}

const VideoStandard* standardForFrame(uint32_t width, uint32_t height, uint32_t numerator, uint32_t denominator) {
    if (width != kClipWidth || denominator == 0) return nullptr;
    for (const VideoStandard& s : kStandards) {
        // Equal ratios, whatever the terms: 60000/2002 is 30000/1001.
        if (s.frameLines == height &&
            uint64_t{numerator} * s.rateDenominator == uint64_t{denominator} * s.rateNumerator) {
            return &s;
        }
    }
    return nullptr;
}

// Example: height 720 at 2997/100 falls within the 0.01% band of the first two rows. Neither
// height matches, so the 480-line row is kept over the 486-line one.
const VideoStandard* standardForRate(uint32_t height, uint32_t numerator, uint32_t denominator) {
    if (numerator == 0 || denominator == 0) return nullptr;
    const double rate = double(numerator) / denominator;
    const VideoStandard* found = nullptr;
    for (const VideoStandard& s : kStandards) {
        const double standard = double(s.rateNumerator) / s.rateDenominator;
        if (rate < standard * (1 - 1e-4) || rate > standard * (1 + 1e-4)) continue;
        if (s.frameLines == height) return &s;
        // 480 lines, not 486: the height of today's 525-line pictures.
        if (found == nullptr || s.frameLines == 480) found = &s;
    }
    return found;
}

bool isStandardFieldRate(double fieldsPerSecond) {
    // An exact comparison: 29.97 fails, and only a value equal to 60000.0/1001.0 as computed here
    // passes.
    return fieldsPerSecond == 50.0 || fieldsPerSecond == 60000.0 / 1001.0;
}

void frameRateForFieldRate(double fieldsPerSecond, uint32_t* numerator, uint32_t* denominator) {
    if (fieldsPerSecond == 50.0) {
        *numerator = 25;
        *denominator = 1;
    } else {
        *numerator = 30000;
        *denominator = 1001;
    }
}

uint32_t pictureChunkBytes(uint32_t lines, uint32_t bytesPerPixel) {
    const uint64_t bytes = uint64_t{kClipWidth} * bytesPerPixel * lines;
    // Example: 243 lines at 2 bytes per pixel are 349920 bytes, raised to 350208, the next
    // multiple of 512.
    return static_cast<uint32_t>((bytes + kSectorBytes - 1) / kSectorBytes * kSectorBytes);
}

}  // namespace oxmtool
