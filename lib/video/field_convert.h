// Internal operations of the YUV field conversion, reachable by
// the unit tests through oxm_internal. The exported entry point is
// OxmFieldConvertorYUV (include/OxmFile.h).
#ifndef OXMLIB2_VIDEO_FIELD_CONVERT_H
#define OXMLIB2_VIDEO_FIELD_CONVERT_H

#include <cstddef>
#include <cstdint>

#include "OxmFile.h"

namespace oxm {

// Bytes of one black pixel pair (U, Y, V, Y), written as one 32-bit value.
constexpr uint8_t kBlackPair[4] = {0x80, 0x10, 0x80, 0x10};
constexpr unsigned kFrameTypes = 5;
// Destination pixels mapped by one building of the gather tables.
constexpr unsigned kGatherBandPixels = 2048;
// With interpolate, fractions in this range blend; outside it the nearer line.
constexpr uint32_t kFirstBlendFraction = 11, kLastBlendFraction = 244;

// The phase of each OXMLIB_FRAMETYPE in 1/256 line.
extern const float kFramePhase[kFrameTypes];

// phaseOffset = (phase[d] + 0.5) - phase[s], truncated toward zero; both
// types below kFrameTypes.
int16_t PhaseOffset(unsigned srcType, unsigned dstType);

// Writes pixels / 2 black pairs from p and, when pixels is odd, the first
// half of one more (0x80, 0x10), so that it always returns p + 2 x pixels
// (for even counts, exactly the pairs it writes).
unsigned char* FillYUVBlack(unsigned char* p, unsigned pixels);
// Clears `bytes` bytes from p; returns p + bytes.
unsigned char* FillKeyZero(unsigned char* p, unsigned bytes);

// Convert one plane. Return at once when a width
// or height is 0. The source and destination must not overlap.
void ResampleYUVPlane(const unsigned char* src, unsigned srcWidth, unsigned srcHeight, unsigned char* dst,
                      unsigned dstWidth, unsigned dstHeight, int16_t phaseOffset, bool interpolate);
void ResampleKeyPlane(const unsigned char* src, unsigned srcWidth, unsigned srcHeight, unsigned char* dst,
                      unsigned dstWidth, unsigned dstHeight, int16_t phaseOffset, bool interpolate);

}  // namespace oxm

#endif
