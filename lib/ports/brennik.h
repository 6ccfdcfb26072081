// The entry points of Brennik, the outside library of pixel-line routines
// ordinal 74, the line blend, and ordinal 27, BGRX to UYVY. The
// stand-in lives in platform/brennik/. Callers do not examine the results;
// both return 0.
#ifndef OXMLIB2_PORTS_BRENNIK_H
#define OXMLIB2_PORTS_BRENNIK_H

#include <cstdint>

namespace oxm {
namespace brennik {

// Line blend (ordinal 74). For every byte k from 0 to 2 x count - 1:
//   dst[k] = (lineA[k] x weightA + lineB[k] x weightB) >> 8, truncating.
// count is in 2-byte units (a YUV line of w pixels: count w; a key line of
// w bytes: count w / 2). dst may be lineA itself (each byte is computed from
// the old A[k] and B[k]); otherwise dst must not overlap lineA or lineB.
// Callers keep weightA + weightB = 255. Weights outside that (either above
// 255, or a sum above 255) are still computed exactly in 64-bit arithmetic,
// the byte taking the low 8 bits of the shifted sum.
int32_t blendLine(const uint8_t* lineA, uint32_t weightA, const uint8_t* lineB, uint32_t weightB,
                  uint8_t* dst, uint32_t count);

// BGRX to UYVY (ordinal 27). src holds `pixels` pixels of 4 bytes B, G, R, X;
// dst receives exactly 2 x pixels bytes: for each pair, Cb, Y of the left
// pixel, Cr of the left pixel, Y of the right pixel, with the fixed-point
// matrix of lib/base/colour_matrix.h. The X byte is
// ignored and the source is left untouched; dst must not overlap src.
// An odd pixel count: the last, lone pixel gives its Cb and Y (2 bytes, the
// first half of a pair), so that nothing past 2 x pixels bytes is written.
int32_t bgrxToUyvy(uint8_t* dst, const uint8_t* src, uint32_t pixels);

}  // namespace brennik
}  // namespace oxm

#endif
