// The row that turns 24-bit B, G, R pixels into UYVY with the library's
// fixed-point matrix (platform/brennik/colour_matrix.h): for each pair the
// Cb, Y and Cr of the left pixel and the Y of the right one. `dst` receives
// exactly 2 x pixels bytes and nothing beyond them; no row reads past the
// 3 x pixels bytes of `src`. A lone last pixel gives its Cb and Y.
//
// ConvertBgrRowToUyvy_C is the reference; every vectorised row gives the same
// bytes. ConvertBgrRowToUyvy takes the widest row this processor runs, chosen
// once and kept.
#ifndef OXMLIB2_STILL_BGR_ROW_H
#define OXMLIB2_STILL_BGR_ROW_H

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define OXM_STILL_HAS_SSE2 1
#endif

// The SSSE3 and AVX2 rows are built on any x86 compiler, whatever its flags;
// they may only be called where BgrRowFeaturesOfThisProcessor says so.
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define OXM_STILL_HAS_X86_ROWS 1
#endif

namespace oxm {

void ConvertBgrRowToUyvy_C(const uint8_t* src, uint8_t* dst, uint32_t pixels);
#ifdef OXM_STILL_HAS_SSE2
void ConvertBgrRowToUyvy_SSE2(const uint8_t* src, uint8_t* dst, uint32_t pixels);
#endif
#ifdef OXM_STILL_HAS_X86_ROWS
void ConvertBgrRowToUyvy_SSSE3(const uint8_t* src, uint8_t* dst, uint32_t pixels);
void ConvertBgrRowToUyvy_AVX2(const uint8_t* src, uint8_t* dst, uint32_t pixels);
#endif
void ConvertBgrRowToUyvy(const uint8_t* src, uint8_t* dst, uint32_t pixels);

// What the running processor (and its operating system) can run; both false
// off x86.
struct BgrRowFeatures {
    bool ssse3 = false;
    bool avx2 = false;
};
BgrRowFeatures BgrRowFeaturesOfThisProcessor();

}  // namespace oxm

#endif
