// The BGR-to-UYVY rows. The vectorised rows form the reference's signed
// 32-bit sums (or twice them) with 16-bit multiply-adds and shift them the
// same way, so all agree to the byte.
#include "still/bgr_row.h"

#include "brennik/colour_matrix.h"

#ifdef OXM_STILL_HAS_SSE2
#include <emmintrin.h>
#endif
#ifdef OXM_STILL_HAS_X86_ROWS
#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
// This compiler takes any instruction set's intrinsics in any function.
#define OXM_TARGET(features)
#else
// Only these functions use the wider instructions; the rest of the build
// keeps its own flags.
#define OXM_TARGET(features) __attribute__((target(features)))
#endif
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

#ifdef OXM_STILL_HAS_X86_ROWS

namespace {

// The SSSE3 and AVX2 rows. Each pixel is spread to a 32-bit lane holding the
// bytes B, G, R, G; the lane then reads as the 16-bit words (B, R) under a
// byte mask and as (G, G) shifted right by 8. Weighting (B, R) with doubled
// coefficients and (G, G) with plain ones (the doubled luma weight of G would
// not fit a word), two multiply-adds give exactly twice the reference's
// 32-bit sum, whose high word is that sum shifted right by 15, rounded toward
// minus infinity as the reference does. Luma is formed for every pixel,
// chroma only for the left pixel of each pair: the left pixels' lanes are
// doubled up and weighted Cb, Cr, Cb, Cr, so their high words already sit in
// output order.
constexpr bool fitsWord(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }
static_assert(fitsWord(2 * colour::kYFromB) && fitsWord(2 * colour::kYFromR) && fitsWord(colour::kYFromG) &&
                  fitsWord(2 * colour::kCbFromB) && fitsWord(2 * colour::kCbFromR) && fitsWord(colour::kCbFromG) &&
                  fitsWord(2 * colour::kCrFromB) && fitsWord(2 * colour::kCrFromR) && fitsWord(colour::kCrFromG),
              "every multiply-add weight must be a 16-bit word");

// Eight words whose 32-bit lanes alternate (a, b) and (c, d).
struct Words {
    alignas(16) int16_t word[8];
};
constexpr Words alternating(int32_t a, int32_t b, int32_t c, int32_t d) {
    return {{static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c), static_cast<int16_t>(d),
             static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c), static_cast<int16_t>(d)}};
}

constexpr Words kLumaBR = alternating(2 * colour::kYFromB, 2 * colour::kYFromR, 2 * colour::kYFromB, 2 * colour::kYFromR);
constexpr Words kLumaGG = alternating(colour::kYFromG, colour::kYFromG, colour::kYFromG, colour::kYFromG);
constexpr Words kChromaBR =
    alternating(2 * colour::kCbFromB, 2 * colour::kCbFromR, 2 * colour::kCrFromB, 2 * colour::kCrFromR);
constexpr Words kChromaGG = alternating(colour::kCbFromG, colour::kCbFromG, colour::kCrFromG, colour::kCrFromG);
// Added to the words Cb, Y, Cr, Y.
constexpr Words kOffsets = alternating(128, 16, 128, 16);

// Four pixels at bytes 0..11 (or 4..15) of a 16-byte load to lanes B, G, R, G.
alignas(16) constexpr int8_t kSpreadFromByte0[16] = {0, 1, 2, 1, 3, 4, 5, 4, 6, 7, 8, 7, 9, 10, 11, 10};
alignas(16) constexpr int8_t kSpreadFromByte4[16] = {4, 5, 6, 5, 7, 8, 9, 8, 10, 11, 12, 11, 13, 14, 15, 14};

struct Ssse3Weights {
    __m128i lumaBR, lumaGG, chromaBR, chromaGG, offsets, lowBytes, highWords;
};

OXM_TARGET("ssse3") inline __m128i load128(const void* from) {
    return _mm_loadu_si128(static_cast<const __m128i*>(from));
}

OXM_TARGET("ssse3") inline Ssse3Weights ssse3Weights() {
    return {load128(kLumaBR.word), load128(kLumaGG.word), load128(kChromaBR.word), load128(kChromaGG.word),
            load128(kOffsets.word), _mm_set1_epi16(0xFF), _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u))};
}

// Four pixels in lanes B, G, R, G to the words Cb0, Y0, Cr0, Y1, Cb2, Y2, Cr2, Y3.
OXM_TARGET("ssse3") inline __m128i quadToUyvyWords(__m128i bgrg, const Ssse3Weights& w) {
    const __m128i luma = _mm_add_epi32(_mm_madd_epi16(_mm_and_si128(bgrg, w.lowBytes), w.lumaBR),
                                       _mm_madd_epi16(_mm_srli_epi16(bgrg, 8), w.lumaGG));
    const __m128i lefts = _mm_shuffle_epi32(bgrg, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128i chroma = _mm_add_epi32(_mm_madd_epi16(_mm_and_si128(lefts, w.lowBytes), w.chromaBR),
                                         _mm_madd_epi16(_mm_srli_epi16(lefts, 8), w.chromaGG));
    return _mm_add_epi16(_mm_or_si128(_mm_srli_epi32(chroma, 16), _mm_and_si128(luma, w.highWords)), w.offsets);
}

struct Avx2Weights {
    __m256i lumaBR, lumaGG, chromaBR, chromaGG, offsets, lowBytes, highWords;
};

OXM_TARGET("avx2") inline __m256i load128Twice(const void* from) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(from)));
}

OXM_TARGET("avx2") inline Avx2Weights avx2Weights() {
    return {load128Twice(kLumaBR.word), load128Twice(kLumaGG.word), load128Twice(kChromaBR.word), load128Twice(kChromaGG.word),
            load128Twice(kOffsets.word), _mm256_set1_epi16(0xFF), _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u))};
}

// quadToUyvyWords for two quads at once, one per 128-bit half.
OXM_TARGET("avx2") inline __m256i octToUyvyWords(__m256i bgrg, const Avx2Weights& w) {
    const __m256i luma = _mm256_add_epi32(_mm256_madd_epi16(_mm256_and_si256(bgrg, w.lowBytes), w.lumaBR),
                                          _mm256_madd_epi16(_mm256_srli_epi16(bgrg, 8), w.lumaGG));
    const __m256i lefts = _mm256_shuffle_epi32(bgrg, _MM_SHUFFLE(2, 2, 0, 0));
    const __m256i chroma = _mm256_add_epi32(_mm256_madd_epi16(_mm256_and_si256(lefts, w.lowBytes), w.chromaBR),
                                            _mm256_madd_epi16(_mm256_srli_epi16(lefts, 8), w.chromaGG));
    return _mm256_add_epi16(_mm256_or_si256(_mm256_srli_epi32(chroma, 16), _mm256_and_si256(luma, w.highWords)),
                            w.offsets);
}

// Eight pixels from src to lanes B, G, R, G: pixels 0..3 from the load at
// byte 0, pixels 4..7 from the load at byte 8, so only bytes 0..23 are read.
OXM_TARGET("avx2") inline __m256i spreadEight(const uint8_t* src, __m256i spread) {
    const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(load128(src)), load128(src + 8), 1);
    return _mm256_shuffle_epi8(both, spread);
}

}  // namespace

OXM_TARGET("ssse3") void ConvertBgrRowToUyvy_SSSE3(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    const Ssse3Weights w = ssse3Weights();
    const __m128i spreadFromByte0 = load128(kSpreadFromByte0);
    const __m128i spreadFromByte4 = load128(kSpreadFromByte4);
    uint32_t i = 0;
    for (; i + 8 <= pixels; i += 8, src += 24, dst += 16) {
        // Bytes 0..15 and 8..23: nothing is read past the 24 of this step.
        const __m128i first = _mm_shuffle_epi8(load128(src), spreadFromByte0);
        const __m128i second = _mm_shuffle_epi8(load128(src + 8), spreadFromByte4);
        // Saturating to unsigned bytes is the matrix's clamp to 0..255.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm_packus_epi16(quadToUyvyWords(first, w), quadToUyvyWords(second, w)));
    }
    ConvertBgrRowToUyvy_C(src, dst, pixels - i);
}

OXM_TARGET("avx2") void ConvertBgrRowToUyvy_AVX2(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    const Avx2Weights w = avx2Weights();
    const __m256i spread = _mm256_inserti128_si256(_mm256_castsi128_si256(load128(kSpreadFromByte0)),
                                                   load128(kSpreadFromByte4), 1);
    uint32_t i = 0;
    for (; i + 16 <= pixels; i += 16, src += 48, dst += 32) {
        const __m256i pixels0to7 = octToUyvyWords(spreadEight(src, spread), w);
        const __m256i pixels8to15 = octToUyvyWords(spreadEight(src + 24, spread), w);
        // The pack works per half: 0..3, 8..11 | 4..7, 12..15 until reordered.
        const __m256i packed = _mm256_packus_epi16(pixels0to7, pixels8to15);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    ConvertBgrRowToUyvy_SSSE3(src, dst, pixels - i);
}

BgrRowFeatures BgrRowFeaturesOfThisProcessor() {
    BgrRowFeatures features;
#if defined(_MSC_VER) && !defined(__clang__)
    int regs[4];
    __cpuid(regs, 0);
    const int highestLeaf = regs[0];
    __cpuid(regs, 1);
    features.ssse3 = (regs[2] & (1 << 9)) != 0;
    const bool avx = (regs[2] & (1 << 28)) != 0;
    const bool osSavesYmm = (regs[2] & (1 << 27)) != 0 && (_xgetbv(0) & 6) == 6;
    if (highestLeaf >= 7 && avx && osSavesYmm) {
        __cpuidex(regs, 7, 0);
        features.avx2 = (regs[1] & (1 << 5)) != 0;
    }
#else
    // Reports AVX2 only where the operating system saves the wide registers.
    __builtin_cpu_init();
    features.ssse3 = __builtin_cpu_supports("ssse3") != 0;
    features.avx2 = __builtin_cpu_supports("avx2") != 0;
#endif
    return features;
}

#else

BgrRowFeatures BgrRowFeaturesOfThisProcessor() { return {}; }

#endif

namespace {

using BgrRow = void (*)(const uint8_t*, uint8_t*, uint32_t);

BgrRow widestRow() {
#ifdef OXM_STILL_HAS_X86_ROWS
    const BgrRowFeatures features = BgrRowFeaturesOfThisProcessor();
    if (features.avx2) return ConvertBgrRowToUyvy_AVX2;
    if (features.ssse3) return ConvertBgrRowToUyvy_SSSE3;
#endif
#ifdef OXM_STILL_HAS_SSE2
    return ConvertBgrRowToUyvy_SSE2;
#else
    return ConvertBgrRowToUyvy_C;
#endif
}

}  // namespace

void ConvertBgrRowToUyvy(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    static const BgrRow row = widestRow();
    row(src, dst, pixels);
}

}  // namespace oxm
