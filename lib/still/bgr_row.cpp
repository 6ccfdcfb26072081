// The BGR-to-UYVY rows. The vectorised rows spread their pixels to 32-bit
// lanes B, G, R, G and leave the matrix to colour::vector
// (base/colour_matrix.h), which forms the reference's signed 32-bit sums
// exactly; all rows agree to the byte.
#include "still/bgr_row.h"

#include "base/colour_matrix.h"

namespace oxm {

void BgrToUyvyRow_C(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    uint32_t i = 0;
    for (; i + 1 < pixels; i += 2, src += 6, dst += 4) colour::uyvyPairOf(src, src + 3, dst);
    if (i < pixels) colour::uyvyHalfPairOf(src, dst);
}

#if defined(OXM_X86_ROWS)

namespace {

using namespace colour::vector;

// Two qwords of 8 source bytes each, whose first 6 bytes are two pixels,
// spread into four 32-bit lanes B, G, R, G.
OXM_TARGET("sse2") inline __m128i spreadPixels(__m128i qwords) {
    const __m128i evenLanes = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i oddLanes = _mm_set_epi32(0x00FFFFFF, 0, 0x00FFFFFF, 0);
    return bgrgOfBgrx(_mm_or_si128(_mm_and_si128(qwords, evenLanes), _mm_and_si128(_mm_slli_epi64(qwords, 8), oddLanes)));
}

// Four pixels at bytes 0..11 (or 4..15) of a 16-byte load to lanes B, G, R, G.
alignas(16) constexpr int8_t kSpreadFromByte0[16] = {0, 1, 2, 1, 3, 4, 5, 4, 6, 7, 8, 7, 9, 10, 11, 10};
alignas(16) constexpr int8_t kSpreadFromByte4[16] = {4, 5, 6, 5, 7, 8, 9, 8, 10, 11, 12, 11, 13, 14, 15, 14};

// Eight pixels from src to lanes B, G, R, G: pixels 0..3 from the load at
// byte 0, pixels 4..7 from the load at byte 8, so only bytes 0..23 are read.
OXM_TARGET("avx2") inline __m256i spreadEight(const uint8_t* src, __m256i spread) {
    const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(load128(src)), load128(src + 8), 1);
    return _mm256_shuffle_epi8(both, spread);
}

}  // namespace

OXM_TARGET("sse2") void BgrToUyvyRow_SSE2(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    const Weights4 w = weights4();
    uint32_t i = 0;
    for (; i + 8 <= pixels; i += 8, src += 24, dst += 16) {
        // Bytes 0..15 and 8..23: nothing is read past the 24 of this step.
        const __m128i a = load128(src);
        const __m128i b = load128(src + 8);
        const __m128i first = spreadPixels(_mm_unpacklo_epi64(a, _mm_srli_si128(a, 6)));                   // 0..3
        const __m128i second = spreadPixels(_mm_unpacklo_epi64(_mm_srli_si128(b, 4), _mm_srli_si128(b, 10)));  // 4..7
        // Saturating to unsigned bytes is the matrix's clamp to 0..255.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm_packus_epi16(uyvyWordsOf4(first, w), uyvyWordsOf4(second, w)));
    }
    BgrToUyvyRow_C(src, dst, pixels - i);
}

OXM_TARGET("sse2,ssse3") void BgrToUyvyRow_SSSE3(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    const Weights4 w = weights4();
    const __m128i spreadFromByte0 = load128(kSpreadFromByte0);
    const __m128i spreadFromByte4 = load128(kSpreadFromByte4);
    uint32_t i = 0;
    for (; i + 8 <= pixels; i += 8, src += 24, dst += 16) {
        // Bytes 0..15 and 8..23: nothing is read past the 24 of this step.
        const __m128i first = _mm_shuffle_epi8(load128(src), spreadFromByte0);
        const __m128i second = _mm_shuffle_epi8(load128(src + 8), spreadFromByte4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm_packus_epi16(uyvyWordsOf4(first, w), uyvyWordsOf4(second, w)));
    }
    BgrToUyvyRow_C(src, dst, pixels - i);
}

OXM_TARGET("avx,avx2") void BgrToUyvyRow_AVX2(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    const Weights8 w = weights8();
    const __m256i spread = _mm256_inserti128_si256(_mm256_castsi128_si256(load128(kSpreadFromByte0)),
                                                   load128(kSpreadFromByte4), 1);
    uint32_t i = 0;
    for (; i + 16 <= pixels; i += 16, src += 48, dst += 32) {
        const __m256i out = uyvyBytesOf16(uyvyWordsOf8(spreadEight(src, spread), w),
                                          uyvyWordsOf8(spreadEight(src + 24, spread), w));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), out);
    }
    BgrToUyvyRow_SSSE3(src, dst, pixels - i);
}

const cpu::RowTable<BgrToUyvyRowFunction> kBgrToUyvyRows = {BgrToUyvyRow_C, BgrToUyvyRow_SSE2, BgrToUyvyRow_SSSE3,
                                                            BgrToUyvyRow_AVX2, nullptr};

#else

const cpu::RowTable<BgrToUyvyRowFunction> kBgrToUyvyRows = {BgrToUyvyRow_C, nullptr, nullptr, nullptr, nullptr};

#endif

void ConvertBgrRowToUyvy(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
    cpu::chooseRow(kBgrToUyvyRows)(src, dst, pixels);
}

}  // namespace oxm
