// The fixed-point colour matrix from 8-bit RGB to studio-range Y, Cb, Cr
// (BT.601 coefficients with 15 fraction bits), and its one vector form.
// Every RGB-to-UYVY path of the library (24-bit stills, 32-bit stills,
// palettes) gives these exact bytes: the portable rows call the scalar
// functions, the vectorised rows spread their pixels into 32-bit lanes and
// call uyvyWordsOf4 / uyvyWordsOf8.
#ifndef OXMLIB2_BASE_COLOUR_MATRIX_H
#define OXMLIB2_BASE_COLOUR_MATRIX_H

#include <cstdint>

#include "base/row_target.h"

namespace oxm {
namespace colour {

constexpr int32_t kYFromB = 3211, kYFromG = 16545, kYFromR = 8421;
constexpr int32_t kCbFromB = 14385, kCbFromG = -9535, kCbFromR = -4850;
constexpr int32_t kCrFromB = -2327, kCrFromG = -12059, kCrFromR = 14385;
constexpr int kFractionBits = 15;
constexpr int32_t kLumaOffset = 16, kChromaOffset = 128;

constexpr uint8_t clampByte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<uint8_t>(v)); }

// The shifts are arithmetic: sums round toward minus infinity.
constexpr uint8_t lumaOf(int32_t b, int32_t g, int32_t r) {
    return clampByte(((kYFromB * b + kYFromG * g + kYFromR * r) >> kFractionBits) + kLumaOffset);
}
constexpr uint8_t blueDiffOf(int32_t b, int32_t g, int32_t r) {
    return clampByte(((kCbFromB * b + kCbFromG * g + kCbFromR * r) >> kFractionBits) + kChromaOffset);
}
constexpr uint8_t redDiffOf(int32_t b, int32_t g, int32_t r) {
    return clampByte(((kCrFromB * b + kCrFromG * g + kCrFromR * r) >> kFractionBits) + kChromaOffset);
}

// One UYVY pair: Cb, Y, Cr of the left pixel and Y of the right one, each
// pixel given as its bytes B, G, R.
inline void uyvyPairOf(const uint8_t* left, const uint8_t* right, uint8_t* dst) {
    dst[0] = blueDiffOf(left[0], left[1], left[2]);
    dst[1] = lumaOf(left[0], left[1], left[2]);
    dst[2] = redDiffOf(left[0], left[1], left[2]);
    dst[3] = lumaOf(right[0], right[1], right[2]);
}
// A lone last pixel: the first half of a pair, Cb and Y.
inline void uyvyHalfPairOf(const uint8_t* pixel, uint8_t* dst) {
    dst[0] = blueDiffOf(pixel[0], pixel[1], pixel[2]);
    dst[1] = lumaOf(pixel[0], pixel[1], pixel[2]);
}

#if defined(OXM_X86_ROWS)

// The vector form. Each pixel sits in a 32-bit lane as the bytes B, G, R, G;
// the lane reads as the 16-bit words (B, R) under a byte mask and (G, G)
// shifted right by 8. Weighting (B, R) with doubled coefficients and (G, G)
// with plain ones (the doubled luma weight of G would not fit a word), two
// multiply-adds give exactly twice the scalar 32-bit sum, whose high word is
// that sum shifted right by 15, rounded toward minus infinity as above. Luma
// is formed for every pixel, chroma only for the left pixel of each pair: the
// left pixels' lanes are doubled up and weighted Cb, Cr, Cb, Cr, so their
// high words already sit in output order. The offsets are added to the words,
// and the caller's unsigned saturating pack is the clamp to 0..255.
namespace vector {

constexpr bool fitsWord(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }
static_assert(fitsWord(2 * kYFromB) && fitsWord(2 * kYFromR) && fitsWord(kYFromG) && fitsWord(2 * kCbFromB) &&
                  fitsWord(2 * kCbFromR) && fitsWord(kCbFromG) && fitsWord(2 * kCrFromB) &&
                  fitsWord(2 * kCrFromR) && fitsWord(kCrFromG),
              "every multiply-add weight must be a 16-bit word");

// Eight words whose 32-bit lanes alternate (a, b) and (c, d).
struct Words {
    alignas(16) int16_t word[8];
};
constexpr Words alternating(int32_t a, int32_t b, int32_t c, int32_t d) {
    return {{static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c), static_cast<int16_t>(d),
             static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c), static_cast<int16_t>(d)}};
}
constexpr Words kLumaBR = alternating(2 * kYFromB, 2 * kYFromR, 2 * kYFromB, 2 * kYFromR);
constexpr Words kLumaGG = alternating(kYFromG, kYFromG, kYFromG, kYFromG);
constexpr Words kChromaBR = alternating(2 * kCbFromB, 2 * kCbFromR, 2 * kCrFromB, 2 * kCrFromR);
constexpr Words kChromaGG = alternating(kCbFromG, kCbFromG, kCrFromG, kCrFromG);
// Added to the words Cb, Y, Cr, Y.
constexpr Words kOffsets = alternating(kChromaOffset, kLumaOffset, kChromaOffset, kLumaOffset);

OXM_TARGET("sse2") inline __m128i load128(const void* from) { return _mm_loadu_si128(static_cast<const __m128i*>(from)); }

struct Weights4 {
    __m128i lumaBR, lumaGG, chromaBR, chromaGG, offsets, lowBytes, highWords;
};
OXM_TARGET("sse2") inline Weights4 weights4() {
    return {load128(kLumaBR.word),  load128(kLumaGG.word), load128(kChromaBR.word),
            load128(kChromaGG.word), load128(kOffsets.word), _mm_set1_epi16(0xFF),
            _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u))};
}

// Lanes B, G, R, X to B, G, R, G.
OXM_TARGET("sse2") inline __m128i bgrgOfBgrx(__m128i bgrx) {
    return _mm_or_si128(_mm_and_si128(bgrx, _mm_set1_epi32(0x00FFFFFF)),
                        _mm_and_si128(_mm_slli_epi32(bgrx, 16), _mm_set1_epi32(static_cast<int32_t>(0xFF000000u))));
}

// Four pixels in lanes B, G, R, G to the words Cb0, Y0, Cr0, Y1, Cb2, Y2, Cr2, Y3.
OXM_TARGET("sse2") inline __m128i uyvyWordsOf4(__m128i bgrg, const Weights4& w) {
    const __m128i luma = _mm_add_epi32(_mm_madd_epi16(_mm_and_si128(bgrg, w.lowBytes), w.lumaBR),
                                       _mm_madd_epi16(_mm_srli_epi16(bgrg, 8), w.lumaGG));
    const __m128i lefts = _mm_shuffle_epi32(bgrg, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128i chroma = _mm_add_epi32(_mm_madd_epi16(_mm_and_si128(lefts, w.lowBytes), w.chromaBR),
                                         _mm_madd_epi16(_mm_srli_epi16(lefts, 8), w.chromaGG));
    return _mm_add_epi16(_mm_or_si128(_mm_srli_epi32(chroma, 16), _mm_and_si128(luma, w.highWords)), w.offsets);
}

struct Weights8 {
    __m256i lumaBR, lumaGG, chromaBR, chromaGG, offsets, lowBytes, highWords;
};
OXM_TARGET("avx2") inline __m256i load128Twice(const void* from) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(from)));
}
OXM_TARGET("avx2") inline Weights8 weights8() {
    return {load128Twice(kLumaBR.word),  load128Twice(kLumaGG.word),  load128Twice(kChromaBR.word),
            load128Twice(kChromaGG.word), load128Twice(kOffsets.word), _mm256_set1_epi16(0xFF),
            _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u))};
}

// uyvyWordsOf4 on two groups of four pixels at once, one per 128-bit half.
OXM_TARGET("avx2") inline __m256i uyvyWordsOf8(__m256i bgrg, const Weights8& w) {
    const __m256i luma = _mm256_add_epi32(_mm256_madd_epi16(_mm256_and_si256(bgrg, w.lowBytes), w.lumaBR),
                                          _mm256_madd_epi16(_mm256_srli_epi16(bgrg, 8), w.lumaGG));
    const __m256i lefts = _mm256_shuffle_epi32(bgrg, _MM_SHUFFLE(2, 2, 0, 0));
    const __m256i chroma = _mm256_add_epi32(_mm256_madd_epi16(_mm256_and_si256(lefts, w.lowBytes), w.chromaBR),
                                            _mm256_madd_epi16(_mm256_srli_epi16(lefts, 8), w.chromaGG));
    return _mm256_add_epi16(_mm256_or_si256(_mm256_srli_epi32(chroma, 16), _mm256_and_si256(luma, w.highWords)),
                            w.offsets);
}

// Two results of uyvyWordsOf8 (pixels 0..7 and 8..15) as the 32 output
// bytes in order: the pack works per 128-bit half (0..3, 8..11 | 4..7,
// 12..15) until the 64-bit permute reorders it.
OXM_TARGET("avx2") inline __m256i uyvyBytesOf16(__m256i first, __m256i second) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), _MM_SHUFFLE(3, 1, 2, 0));
}

}  // namespace vector

#endif

}  // namespace colour
}  // namespace oxm

#endif
