// The row family that turns 24-bit B, G, R pixels into UYVY with the
// library's fixed-point matrix (base/colour_matrix.h): for each pair the Cb,
// Y and Cr of the left pixel and the Y of the right one. `dst` receives
// exactly 2 x pixels bytes and nothing beyond them; no row reads past the
// 3 x pixels bytes of `src`. A lone last pixel gives its Cb and Y.
//
// BgrToUyvyRow_C is the reference; every vectorised row gives the same
// bytes. ConvertBgrRowToUyvy runs the row the dispatcher chooses
// (lib/ports/cpu_features.h).
#ifndef OXMLIB2_STILL_BGR_ROW_H
#define OXMLIB2_STILL_BGR_ROW_H

#include <cstdint>

#include "base/row_target.h"
#include "cpu_features.h"

namespace oxm {

using BgrToUyvyRowFunction = void (*)(const uint8_t* src, uint8_t* dst, uint32_t pixels);

void BgrToUyvyRow_C(const uint8_t* src, uint8_t* dst, uint32_t pixels);
#if defined(OXM_X86_ROWS)
void BgrToUyvyRow_SSE2(const uint8_t* src, uint8_t* dst, uint32_t pixels);
void BgrToUyvyRow_SSSE3(const uint8_t* src, uint8_t* dst, uint32_t pixels);
void BgrToUyvyRow_AVX2(const uint8_t* src, uint8_t* dst, uint32_t pixels);
#endif

extern const cpu::RowTable<BgrToUyvyRowFunction> kBgrToUyvyRows;

void ConvertBgrRowToUyvy(const uint8_t* src, uint8_t* dst, uint32_t pixels);

}  // namespace oxm

#endif
