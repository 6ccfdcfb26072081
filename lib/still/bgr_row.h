// The row that turns 24-bit B, G, R pixels into UYVY with the library's
// fixed-point matrix (platform/brennik/colour_matrix.h): for each pair the
// Cb, Y and Cr of the left pixel and the Y of the right one. `dst` receives
// exactly 2 x pixels bytes; a lone last pixel gives its Cb and Y.
//
// ConvertBgrRowToUyvy_C is the reference; the vectorised row gives the same
// bytes, 8 pixels a step, and ConvertBgrRowToUyvy takes the widest row this
// build can run.
#ifndef OXMLIB2_STILL_BGR_ROW_H
#define OXMLIB2_STILL_BGR_ROW_H

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define OXM_STILL_HAS_SSE2 1
#endif

namespace oxm {

void ConvertBgrRowToUyvy_C(const uint8_t* src, uint8_t* dst, uint32_t pixels);
#ifdef OXM_STILL_HAS_SSE2
void ConvertBgrRowToUyvy_SSE2(const uint8_t* src, uint8_t* dst, uint32_t pixels);
#endif
void ConvertBgrRowToUyvy(const uint8_t* src, uint8_t* dst, uint32_t pixels);

}  // namespace oxm

#endif
