// Internal to the Brennik stand-in: the row families behind blendLine and
// bgrxToUyvy, exposed so that tests and benchmarks reach every row. Not part
// of the library interface.
//
// Every row of one family gives identical bytes. The vectorised rows finish
// a length that is not a whole number of vector steps with a narrower row.
// The tables list the rows by instruction level for the dispatcher
// (lib/ports/cpu_features.h).
#ifndef OXMLIB2_PLATFORM_BRENNIK_ROWS_H
#define OXMLIB2_PLATFORM_BRENNIK_ROWS_H

#include <cstddef>
#include <cstdint>

#include "base/row_target.h"
#include "cpu_features.h"

namespace oxm {
namespace brennik {

// dst[k] = (a[k] x wa + b[k] x wb) >> 8 for k < bytes. The vectorised rows
// require wa <= 255, wb <= 255 and wa + wb <= 255 (every sum then fits 16
// bits); the portable row takes any weights (64-bit sums, low 8 bits kept).
// dst may equal a; it must not overlap a or b otherwise.
using BlendRowFunction = void (*)(const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb, uint8_t* dst,
                                  size_t bytes);
// `pixels` BGRX pixels to 2 x pixels UYVY bytes (a lone last pixel: Cb, Y).
using BgrxToUyvyRowFunction = void (*)(const uint8_t* src, uint8_t* dst, size_t pixels);

void BlendRow_C(const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb, uint8_t* dst, size_t bytes);
void BgrxToUyvyRow_C(const uint8_t* src, uint8_t* dst, size_t pixels);
#if defined(OXM_X86_ROWS)
void BlendRow_SSE2(const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb, uint8_t* dst, size_t bytes);
void BlendRow_AVX2(const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb, uint8_t* dst, size_t bytes);
void BlendRow_AVX512(const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb, uint8_t* dst, size_t bytes);
void BgrxToUyvyRow_SSE2(const uint8_t* src, uint8_t* dst, size_t pixels);
void BgrxToUyvyRow_AVX2(const uint8_t* src, uint8_t* dst, size_t pixels);
#endif

extern const cpu::RowTable<BlendRowFunction> kBlendRows;
extern const cpu::RowTable<BgrxToUyvyRowFunction> kBgrxToUyvyRows;

}  // namespace brennik
}  // namespace oxm

#endif
