// Internal to the Brennik stand-in: the row functions behind blendLine and
// bgrxToUyvy, exposed so that tests can compare the portable reference rows
// with the vectorised ones byte for byte. Not part of the library interface.
//
// Every row of one operation gives identical bytes. The vectorised rows
// finish a length that is not a whole number of vector steps with the
// portable row. A row that the processor (or the build) does not have is a
// null pointer in the tables below.
#ifndef OXMLIB2_PLATFORM_BRENNIK_ROWS_H
#define OXMLIB2_PLATFORM_BRENNIK_ROWS_H

#include <cstddef>
#include <cstdint>

namespace oxm {
namespace brennik {
namespace rows {

// dst[k] = (a[k] x wa + b[k] x wb) >> 8 for k < bytes. The vectorised rows
// require wa <= 255, wb <= 255 and wa + wb <= 255 (every sum then fits 16
// bits); the portable row takes any weights (64-bit sums, low 8 bits kept).
// dst may equal a; it must not overlap a or b otherwise.
using BlendRow = void (*)(const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb, uint8_t* dst,
                          size_t bytes);
// `pixels` BGRX pixels to 2 x pixels UYVY bytes (a lone last pixel: Cb, Y).
using BgrxToUyvyRow = void (*)(const uint8_t* src, uint8_t* dst, size_t pixels);

void blendRowC(const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb, uint8_t* dst, size_t bytes);
void bgrxToUyvyRowC(const uint8_t* src, uint8_t* dst, size_t pixels);

// kRowAVX512 (AVX-512F and BW) has its own line blend; for BGRX to UYVY it
// gives the AVX2 row.
enum RowKind { kRowC = 0, kRowSSE2 = 1, kRowAVX2 = 2, kRowAVX512 = 3, kRowKinds = 4 };

// The row of that kind, or null when this processor or build lacks it.
BlendRow blendRow(RowKind kind);
BgrxToUyvyRow bgrxToUyvyRow(RowKind kind);

// The kind chosen once, at the first call, from the processor's features
// (the widest one available) and cached; blendLine and bgrxToUyvy use it.
RowKind chosenKind();

}  // namespace rows
}  // namespace brennik
}  // namespace oxm

#endif
