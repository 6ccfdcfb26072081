// The BGR-to-UYVY rows. The vectorised row forms the same signed 32-bit sums
// as the reference, with 16-bit multiply-adds, and shifts them the same way,
// so the two agree to the byte.
#include "still/bgr_row.h"

#include "brennik/colour_matrix.h"

#ifdef OXM_STILL_HAS_SSE2
#include <emmintrin.h>
#endif

namespace oxm {

namespace {

inline void convertPair(const uint8_t* left, const uint8_t* right, uint8_t* dst) {
    dst[0] = colour::blueDiffOf(left[0], left[1], left[2]);
    dst[1] = colour::lumaOf(left[0], left[1], left[2]);
    dst[2] = colour::redDiffOf(left[0], left[1], left[2]);
    dst[3] = colour::lumaOf(right[0], right[1], right[2]);
}

}  // namespace

void ConvertBgrRowToUyvy_C(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    uint32_t i = 0;
    for (; i + 1 < pixels; i += 2, src += 6, dst += 4) convertPair(src, src + 3, dst);
    if (i < pixels) {
        dst[0] = colour::blueDiffOf(src[0], src[1], src[2]);
        dst[1] = colour::lumaOf(src[0], src[1], src[2]);
    }
}

#ifdef OXM_STILL_HAS_SSE2

namespace {

// A coefficient pair for _mm_madd_epi16 over lanes that hold (low, high).
inline __m128i coefficients(int32_t low, int32_t high) {
    const uint32_t word = (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16) |
                          static_cast<uint16_t>(low);
    return _mm_set1_epi32(static_cast<int32_t>(word));
}

// Two qwords of 8 source bytes each, whose first 6 bytes are two pixels,
// spread into four 32-bit lanes B, G, R, 0.
inline __m128i spreadPixels(__m128i qwords) {
    const __m128i evenLanes = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i oddLanes = _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0);
    return _mm_or_si128(_mm_and_si128(qwords, evenLanes), _mm_and_si128(_mm_slli_epi64(qwords, 8), oddLanes));
}

// One component of the matrix for four pixels, before the offset: the sum
// over (B, G) pairs and (R, 0) pairs, shifted arithmetically.
inline __m128i component(__m128i bg, __m128i r0, __m128i bgWeights, __m128i rWeights) {
    return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(bg, bgWeights), _mm_madd_epi16(r0, rWeights)),
                          colour::kFractionBits);
}

}  // namespace

void ConvertBgrRowToUyvy_SSE2(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    const __m128i yBG = coefficients(colour::kYFromB, colour::kYFromG);
    const __m128i yR = coefficients(colour::kYFromR, 0);
    const __m128i cbBG = coefficients(colour::kCbFromB, colour::kCbFromG);
    const __m128i cbR = coefficients(colour::kCbFromR, 0);
    const __m128i crBG = coefficients(colour::kCrFromB, colour::kCrFromG);
    const __m128i crR = coefficients(colour::kCrFromR, 0);
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    const __m128i secondByte = _mm_set1_epi32(0xFF00);
    const __m128i lumaOffset = _mm_set1_epi16(16);
    const __m128i chromaOffset = _mm_set1_epi16(128);

    uint32_t i = 0;
    for (; i + 8 <= pixels; i += 8, src += 24, dst += 16) {
        // Bytes 0..15 and 8..23: nothing is read past the 24 of this step.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
        const __m128i p = spreadPixels(_mm_unpacklo_epi64(a, _mm_srli_si128(a, 6)));    // pixels 0..3
        const __m128i q = spreadPixels(_mm_unpacklo_epi64(_mm_srli_si128(b, 4), _mm_srli_si128(b, 10)));  // 4..7

        const __m128i bgP = _mm_or_si128(_mm_and_si128(p, lowByte), _mm_slli_epi32(_mm_and_si128(p, secondByte), 8));
        const __m128i bgQ = _mm_or_si128(_mm_and_si128(q, lowByte), _mm_slli_epi32(_mm_and_si128(q, secondByte), 8));
        const __m128i rP = _mm_srli_epi32(p, 16);
        const __m128i rQ = _mm_srli_epi32(q, 16);

        const __m128i luma = _mm_add_epi16(
            _mm_packs_epi32(component(bgP, rP, yBG, yR), component(bgQ, rQ, yBG, yR)), lumaOffset);

        // Chroma comes from the left pixel of each pair: pixels 0, 2, 4, 6.
        const int kEvens = _MM_SHUFFLE(3, 3, 2, 0);
        const __m128i bgE = _mm_unpacklo_epi64(_mm_shuffle_epi32(bgP, kEvens), _mm_shuffle_epi32(bgQ, kEvens));
        const __m128i rE = _mm_unpacklo_epi64(_mm_shuffle_epi32(rP, kEvens), _mm_shuffle_epi32(rQ, kEvens));
        const __m128i chroma = _mm_add_epi16(
            _mm_packs_epi32(component(bgE, rE, cbBG, cbR), component(bgE, rE, crBG, crR)), chromaOffset);
        const __m128i cbCr = _mm_unpacklo_epi16(chroma, _mm_srli_si128(chroma, 8));

        // Saturating to unsigned bytes is the matrix's clamp to 0..255.
        const __m128i out = _mm_packus_epi16(_mm_unpacklo_epi16(cbCr, luma), _mm_unpackhi_epi16(cbCr, luma));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
    }
    ConvertBgrRowToUyvy_C(src, dst, pixels - i);
}

#endif

void ConvertBgrRowToUyvy(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
#ifdef OXM_STILL_HAS_SSE2
    ConvertBgrRowToUyvy_SSE2(src, dst, pixels);
#else
    ConvertBgrRowToUyvy_C(src, dst, pixels);
#endif
}

}  // namespace oxm
