// The vectorised rows of the Brennik stand-in for x86 processors: SSE2, AVX2
// and (line blend only) AVX-512BW. Each function carries its own target
// attribute, so the file is built with the project's ordinary flags and
// nothing here runs unless the processor has the feature (the row tables
// below hand out only what it has).
#include "brennik/brennik_rows.h"

#include "brennik/colour_matrix.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define OXM_BRENNIK_X86 1
#include <immintrin.h>
#endif

namespace oxm {
namespace brennik {
namespace rows {

#if defined(OXM_BRENNIK_X86)

#define OXM_TARGET_SSE2 __attribute__((target("sse2")))
#define OXM_TARGET_AVX2 __attribute__((target("avx,avx2")))
#define OXM_TARGET_AVX512 __attribute__((target("avx,avx2,avx512f,avx512bw")))

namespace {

// ---------------------------------------------------------------- line blend
// Bytes widened to 16 bits: a x wa + b x wb <= 255 x 255 fits an unsigned
// 16-bit lane, so mullo/add/srl give the exact truncated result.

OXM_TARGET_SSE2 inline __m128i blend16(__m128i a, __m128i b, __m128i wa, __m128i wb) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), wa),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), wa),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wb));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

OXM_TARGET_SSE2 void blendRowSSE2(const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb, uint8_t* dst,
                                  size_t bytes) {
    const __m128i va = _mm_set1_epi16(static_cast<short>(wa));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(wb));
    size_t k = 0;
    for (; k + 16 <= bytes; k += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), blend16(x, y, va, vb));
    }
    if (k < bytes) blendRowC(a + k, wa, b + k, wb, dst + k, bytes - k);
}

// AVX2: the bytes of A and B are interleaved and biased by -128 so that one
// pmaddubsw (unsigned weights x signed pixels) gives wa x (A - 128) +
// wb x (B - 128), within +-32640 for wa + wb <= 255; adding 128 x (wa + wb)
// back (with 16-bit wrap) leaves the exact sum wa x A + wb x B <= 65025.
OXM_TARGET_AVX2 inline __m256i blend32(__m256i x, __m256i y, __m256i weights, __m256i bias) {
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    x = _mm256_xor_si256(x, flip);
    y = _mm256_xor_si256(y, flip);
    __m256i lo = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(x, y)), bias);
    __m256i hi = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(x, y)), bias);
    return _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
}

OXM_TARGET_AVX2 void blendRowAVX2(const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb, uint8_t* dst,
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
    if (k < bytes) blendRowC(a + k, wa, b + k, wb, dst + k, bytes - k);
}

// AVX-512BW: the AVX2 method on 64 bytes at a time.
OXM_TARGET_AVX512 void blendRowAVX512(const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb, uint8_t* dst,
                                      size_t bytes) {
    const __m512i weights = _mm512_set1_epi16(static_cast<short>(wa | (wb << 8)));
    const __m512i bias = _mm512_set1_epi16(static_cast<short>(128 * (wa + wb)));
    const __m512i flip = _mm512_set1_epi8(static_cast<char>(0x80));
    auto blend64 = [&](__m512i x, __m512i y) OXM_TARGET_AVX512 {
        x = _mm512_xor_si512(x, flip);
        y = _mm512_xor_si512(y, flip);
        __m512i lo = _mm512_add_epi16(_mm512_maddubs_epi16(weights, _mm512_unpacklo_epi8(x, y)), bias);
        __m512i hi = _mm512_add_epi16(_mm512_maddubs_epi16(weights, _mm512_unpackhi_epi8(x, y)), bias);
        return _mm512_packus_epi16(_mm512_srli_epi16(lo, 8), _mm512_srli_epi16(hi, 8));
    };
    // A partial step goes through byte masks: masked-off bytes are neither
    // read (no fault) nor written.
    auto partial = [&](size_t k, size_t n) OXM_TARGET_AVX512 {  // 1 <= n <= 64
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
// Each 32-bit lane holds one pixel B, G, R, X. Two 16-bit pairs are formed per
// pixel, (B, G) and (R, 256), and multiplied-and-added (pmaddwd) with
// (cB, cG) and (cR, bias): the bias word times 256 adds the output offset
// (16 or 128) times 32768 before the arithmetic shift by 15, which is the
// same as adding it after the shift. Saturating packs then clamp to 0..255
// exactly as colour::clampByte does.

constexpr uint32_t pairOf(int32_t low, int32_t high) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16) | static_cast<uint16_t>(low);
}
constexpr int32_t kLumaBias = (16 << colour::kFractionBits) / 256;     // 2048
constexpr int32_t kChromaBias = (128 << colour::kFractionBits) / 256;  // 16384
constexpr uint32_t kYBG = pairOf(colour::kYFromB, colour::kYFromG);
constexpr uint32_t kYR = pairOf(colour::kYFromR, kLumaBias);
constexpr uint32_t kCbBG = pairOf(colour::kCbFromB, colour::kCbFromG);
constexpr uint32_t kCbR = pairOf(colour::kCbFromR, kChromaBias);
constexpr uint32_t kCrBG = pairOf(colour::kCrFromB, colour::kCrFromG);
constexpr uint32_t kCrR = pairOf(colour::kCrFromR, kChromaBias);

struct Ycc128 {
    __m128i y, cb, cr;
};

// Four pixels to their Y, Cb and Cr, one 32-bit lane each.
OXM_TARGET_SSE2 inline Ycc128 ycc4(__m128i v) {
    const __m128i low8 = _mm_set1_epi32(0xFF);
    const __m128i third8 = _mm_set1_epi32(0x00FF0000);
    const __m128i one256 = _mm_set1_epi32(256 << 16);
    __m128i bg = _mm_or_si128(_mm_and_si128(v, low8), _mm_and_si128(_mm_slli_epi32(v, 8), third8));
    __m128i r1 = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low8), one256);
    Ycc128 o;
    o.y = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(bg, _mm_set1_epi32(static_cast<int>(kYBG))),
                                       _mm_madd_epi16(r1, _mm_set1_epi32(static_cast<int>(kYR)))),
                         colour::kFractionBits);
    o.cb = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(bg, _mm_set1_epi32(static_cast<int>(kCbBG))),
                                        _mm_madd_epi16(r1, _mm_set1_epi32(static_cast<int>(kCbR)))),
                          colour::kFractionBits);
    o.cr = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(bg, _mm_set1_epi32(static_cast<int>(kCrBG))),
                                        _mm_madd_epi16(r1, _mm_set1_epi32(static_cast<int>(kCrR)))),
                          colour::kFractionBits);
    return o;
}

OXM_TARGET_SSE2 void bgrxToUyvyRowSSE2(const uint8_t* src, uint8_t* dst, size_t pixels) {
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    size_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        Ycc128 p = ycc4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i)));
        Ycc128 q = ycc4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i + 16)));
        __m128i y16 = _mm_packs_epi32(p.y, q.y);     // Y0 .. Y7
        __m128i cb16 = _mm_packs_epi32(p.cb, q.cb);  // Cb0 .. Cb7
        __m128i cr16 = _mm_packs_epi32(p.cr, q.cr);  // Cr0 .. Cr7
        // Cb0 Cr0 Cb2 Cr2 Cb4 Cr4 Cb6 Cr6: the chroma of the left pixels.
        __m128i c16 = _mm_or_si128(_mm_and_si128(cb16, low16), _mm_slli_epi32(cr16, 16));
        __m128i out = _mm_unpacklo_epi8(_mm_packus_epi16(c16, c16), _mm_packus_epi16(y16, y16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), out);
    }
    if (i < pixels) bgrxToUyvyRowC(src + 4 * i, dst + 2 * i, pixels - i);
}

// AVX2: pshufb lays out the 16-bit pairs directly, and the chroma is worked
// out for the left pixels only: for pixels 0..3 of a 128-bit lane the pairs
// (B0, G0), (B0, G0), (B2, G2), (B2, G2) with (R0, 256), (R0, 256),
// (R2, 256), (R2, 256) against the Cb and Cr coefficients in turn give the
// 32-bit lanes Cb0, Cr0, Cb2, Cr2: already the chroma order of UYVY. Every
// result lies within 16..240 for 8-bit inputs (the extremes of the matrix),
// so C | Y << 8 is each output word, and packus_epi32 cannot saturate.
OXM_TARGET_AVX2 inline __m256i uyvy8(__m256i v) {
    // pshufb masks, one per 128-bit lane of 4 pixels; index -128 gives 0.
    const __m256i lumaBG = _mm256_setr_epi8(0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9, -128, 12, -128, 13, -128,
                                            0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9, -128, 12, -128, 13, -128);
    const __m256i lumaR = _mm256_setr_epi8(2, -128, -128, -128, 6, -128, -128, -128, 10, -128, -128, -128, 14, -128,
                                           -128, -128, 2, -128, -128, -128, 6, -128, -128, -128, 10, -128, -128, -128,
                                           14, -128, -128, -128);
    const __m256i chromaBG = _mm256_setr_epi8(0, -128, 1, -128, 0, -128, 1, -128, 8, -128, 9, -128, 8, -128, 9, -128,
                                              0, -128, 1, -128, 0, -128, 1, -128, 8, -128, 9, -128, 8, -128, 9, -128);
    const __m256i chromaR = _mm256_setr_epi8(2, -128, -128, -128, 2, -128, -128, -128, 10, -128, -128, -128, 10, -128,
                                             -128, -128, 2, -128, -128, -128, 2, -128, -128, -128, 10, -128, -128,
                                             -128, 10, -128, -128, -128);
    const __m256i one256 = _mm256_set1_epi32(256 << 16);
    const __m256i cY = _mm256_set1_epi32(static_cast<int>(kYBG));
    const __m256i cYR = _mm256_set1_epi32(static_cast<int>(kYR));
    const __m256i cC = _mm256_setr_epi32(static_cast<int>(kCbBG), static_cast<int>(kCrBG), static_cast<int>(kCbBG),
                                         static_cast<int>(kCrBG), static_cast<int>(kCbBG), static_cast<int>(kCrBG),
                                         static_cast<int>(kCbBG), static_cast<int>(kCrBG));
    const __m256i cCR = _mm256_setr_epi32(static_cast<int>(kCbR), static_cast<int>(kCrR), static_cast<int>(kCbR),
                                          static_cast<int>(kCrR), static_cast<int>(kCbR), static_cast<int>(kCrR),
                                          static_cast<int>(kCbR), static_cast<int>(kCrR));
    __m256i y = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, lumaBG), cY),
                                 _mm256_madd_epi16(_mm256_or_si256(_mm256_shuffle_epi8(v, lumaR), one256), cYR));
    __m256i c = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, chromaBG), cC),
                                 _mm256_madd_epi16(_mm256_or_si256(_mm256_shuffle_epi8(v, chromaR), one256), cCR));
    y = _mm256_srai_epi32(y, colour::kFractionBits);
    c = _mm256_srai_epi32(c, colour::kFractionBits);
    return _mm256_or_si256(c, _mm256_slli_epi32(y, 8));  // one output word per 32-bit lane
}

OXM_TARGET_AVX2 void bgrxToUyvyRowAVX2(const uint8_t* src, uint8_t* dst, size_t pixels) {
    size_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        __m256i p = uyvy8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i)));
        __m256i q = uyvy8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i + 32)));
        // packus works per 128-bit lane: pixels 0-3, 8-11 | 4-7, 12-15; the
        // 64-bit permute puts them back in order.
        __m256i out = _mm256_permute4x64_epi64(_mm256_packus_epi32(p, q), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * i), out);
    }
    if (i < pixels) bgrxToUyvyRowSSE2(src + 4 * i, dst + 2 * i, pixels - i);
}

bool hasSSE2() {
#if defined(__x86_64__)
    return true;
#else
    return __builtin_cpu_supports("sse2");
#endif
}
// __builtin_cpu_supports reports AVX2 only when the system also saves the
// 256-bit registers (it checks XGETBV), so the answer is safe to act on.
bool hasAVX2() { return __builtin_cpu_supports("avx2"); }
// The same holds for the 512-bit state of AVX-512.
bool hasAVX512() { return hasAVX2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"); }

}  // namespace

BlendRow blendRow(RowKind kind) {
    switch (kind) {
        case kRowC: return blendRowC;
        case kRowSSE2: return hasSSE2() ? blendRowSSE2 : nullptr;
        case kRowAVX2: return hasAVX2() ? blendRowAVX2 : nullptr;
        case kRowAVX512: return hasAVX512() ? blendRowAVX512 : nullptr;
        default: return nullptr;
    }
}

BgrxToUyvyRow bgrxToUyvyRow(RowKind kind) {
    switch (kind) {
        case kRowC: return bgrxToUyvyRowC;
        case kRowSSE2: return hasSSE2() ? bgrxToUyvyRowSSE2 : nullptr;
        case kRowAVX2: return hasAVX2() ? bgrxToUyvyRowAVX2 : nullptr;
        // Already faster than the memory it streams; the AVX2 row serves.
        case kRowAVX512: return hasAVX512() ? bgrxToUyvyRowAVX2 : nullptr;
        default: return nullptr;
    }
}

#else  // no vectorised rows in this build

BlendRow blendRow(RowKind kind) { return kind == kRowC ? blendRowC : nullptr; }
BgrxToUyvyRow bgrxToUyvyRow(RowKind kind) { return kind == kRowC ? bgrxToUyvyRowC : nullptr; }

#endif

}  // namespace rows
}  // namespace brennik
}  // namespace oxm
