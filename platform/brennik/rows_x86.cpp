// The vectorised rows of the Brennik stand-in for x86 processors: SSE2, AVX2
// and (line blend only) AVX-512BW. Each function carries its own target
// attribute, so the file is built with the project's ordinary flags; the
// dispatcher runs a row only on a processor that has its level.
#include "brennik/brennik_rows.h"

#include "base/colour_matrix.h"

#if defined(OXM_X86_ROWS)

namespace oxm {
namespace brennik {

namespace {

// ---------------------------------------------------------------- line blend
// Bytes widened to 16 bits: a x wa + b x wb <= 255 x 255 fits an unsigned
// 16-bit lane, so mullo/add/srl give the exact truncated result.

OXM_TARGET("sse2") inline __m128i blend16(__m128i a, __m128i b, __m128i wa, __m128i wb) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), wa),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), wa),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wb));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

}  // namespace

OXM_TARGET("sse2") void BlendRow_SSE2(const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb, uint8_t* dst,
                                  size_t bytes) {
    const __m128i va = _mm_set1_epi16(static_cast<short>(wa));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(wb));
    size_t k = 0;
    for (; k + 16 <= bytes; k += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), blend16(x, y, va, vb));
    }
    if (k < bytes) BlendRow_C(a + k, wa, b + k, wb, dst + k, bytes - k);
}

// AVX2: the bytes of A and B are interleaved and biased by -128 so that one
// pmaddubsw (unsigned weights x signed pixels) gives wa x (A - 128) +
// wb x (B - 128), within +-32640 for wa + wb <= 255; adding 128 x (wa + wb)
// back (with 16-bit wrap) leaves the exact sum wa x A + wb x B <= 65025.
namespace {

OXM_TARGET("avx,avx2") inline __m256i blend32(__m256i x, __m256i y, __m256i weights, __m256i bias) {
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    x = _mm256_xor_si256(x, flip);
    y = _mm256_xor_si256(y, flip);
    __m256i lo = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(x, y)), bias);
    __m256i hi = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(x, y)), bias);
    return _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
}

}  // namespace

OXM_TARGET("avx,avx2") void BlendRow_AVX2(const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb, uint8_t* dst,
                                  size_t bytes) {
    const __m256i weights = _mm256_set1_epi16(static_cast<short>(wa | (wb << 8)));
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(128 * (wa + wb)));
    size_t k = 0;
    // Unpack and pack both work within 128-bit lanes, so the order is kept.
    // Both loads of a step come before its store, so dst may equal a.
    for (; k + 64 <= bytes; k += 64) {
        __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k));
        __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
        __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k + 32));
        __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), blend32(x0, y0, weights, bias));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k + 32), blend32(x1, y1, weights, bias));
    }
    if (k + 32 <= bytes) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k));
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + k), blend32(x, y, weights, bias));
        k += 32;
    }
    if (k + 16 <= bytes) {
        const __m128i va = _mm_set1_epi16(static_cast<short>(wa)), vb = _mm_set1_epi16(static_cast<short>(wb));
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), blend16(x, y, va, vb));
        k += 16;
    }
    if (k < bytes) BlendRow_C(a + k, wa, b + k, wb, dst + k, bytes - k);
}

// AVX-512BW: the AVX2 method on 64 bytes at a time.
OXM_TARGET("avx,avx2,avx512f,avx512bw") void BlendRow_AVX512(const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb, uint8_t* dst,
                                      size_t bytes) {
    const __m512i weights = _mm512_set1_epi16(static_cast<short>(wa | (wb << 8)));
    const __m512i bias = _mm512_set1_epi16(static_cast<short>(128 * (wa + wb)));
    const __m512i flip = _mm512_set1_epi8(static_cast<char>(0x80));
    auto blend64 = [&](__m512i x, __m512i y) OXM_TARGET("avx,avx2,avx512f,avx512bw") {
        x = _mm512_xor_si512(x, flip);
        y = _mm512_xor_si512(y, flip);
        __m512i lo = _mm512_add_epi16(_mm512_maddubs_epi16(weights, _mm512_unpacklo_epi8(x, y)), bias);
        __m512i hi = _mm512_add_epi16(_mm512_maddubs_epi16(weights, _mm512_unpackhi_epi8(x, y)), bias);
        return _mm512_packus_epi16(_mm512_srli_epi16(lo, 8), _mm512_srli_epi16(hi, 8));
    };
    // A partial step goes through byte masks: masked-off bytes are neither
    // read (no fault) nor written.
    auto partial = [&](size_t k, size_t n) OXM_TARGET("avx,avx2,avx512f,avx512bw") {  // 1 <= n <= 64
        const __mmask64 m = ~uint64_t{0} >> (64 - n);
        __m512i x = _mm512_maskz_loadu_epi8(m, a + k), y = _mm512_maskz_loadu_epi8(m, b + k);
        _mm512_mask_storeu_epi8(dst + k, m, blend64(x, y));
    };
    // A first partial step brings the destination to a 64-byte boundary, so
    // that lines of 1440 bytes (32 bytes off every other line) do not split
    // every load and store across cache lines; lines of one plane share that
    // alignment in all three pointers.
    if (bytes == 0) return;
    size_t k = (64 - (reinterpret_cast<uintptr_t>(dst) & 63)) & 63;
    if (k >= bytes) {
        partial(0, bytes);
        return;
    }
    if (k != 0) partial(0, k);
    for (; k + 128 <= bytes; k += 128) {
        __m512i x0 = _mm512_loadu_si512(a + k), y0 = _mm512_loadu_si512(b + k);
        __m512i x1 = _mm512_loadu_si512(a + k + 64), y1 = _mm512_loadu_si512(b + k + 64);
        _mm512_store_si512(dst + k, blend64(x0, y0));
        _mm512_store_si512(dst + k + 64, blend64(x1, y1));
    }
    for (; k + 64 <= bytes; k += 64) {
        __m512i x = _mm512_loadu_si512(a + k), y = _mm512_loadu_si512(b + k);
        _mm512_store_si512(dst + k, blend64(x, y));
    }
    if (k < bytes) partial(k, bytes - k);
}

// -------------------------------------------------------------- BGRX to UYVY
// Both rows spread their pixels to lanes B, G, R, G and leave the matrix to
// colour::vector (base/colour_matrix.h).

OXM_TARGET("sse2") void BgrxToUyvyRow_SSE2(const uint8_t* src, uint8_t* dst, size_t pixels) {
    using namespace colour::vector;
    const Weights4 w = weights4();
    size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        const __m128i first = bgrgOfBgrx(load128(src + 4 * i));
        const __m128i second = bgrgOfBgrx(load128(src + 4 * i + 16));
        // Saturating to unsigned bytes is the matrix's clamp to 0..255.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i),
                         _mm_packus_epi16(uyvyWordsOf4(first, w), uyvyWordsOf4(second, w)));
    }
    if (i < pixels) BgrxToUyvyRow_C(src + 4 * i, dst + 2 * i, pixels - i);
}

OXM_TARGET("avx,avx2") void BgrxToUyvyRow_AVX2(const uint8_t* src, uint8_t* dst, size_t pixels) {
    using namespace colour::vector;
    const Weights8 w = weights8();
    // Per 128-bit half: pixels B, G, R, X at bytes 4n..4n+3 to B, G, R, G.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, 1, 4, 5, 6, 5, 8, 9, 10, 9, 12, 13, 14, 13,  //
                                            0, 1, 2, 1, 4, 5, 6, 5, 8, 9, 10, 9, 12, 13, 14, 13);
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i + 32));
        const __m256i out = uyvyBytesOf16(uyvyWordsOf8(_mm256_shuffle_epi8(first, spread), w),
                                          uyvyWordsOf8(_mm256_shuffle_epi8(second, spread), w));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i), out);
    }
    if (i < pixels) BgrxToUyvyRow_SSE2(src + 4 * i, dst + 2 * i, pixels - i);
}

}  // namespace brennik
}  // namespace oxm

#endif
