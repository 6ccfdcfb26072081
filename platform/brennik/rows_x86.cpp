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
// Two kinds of step per width. Any weights: bytes widened to 16 bits, where
// a x wa + b x wb <= 255 x 255 fits an unsigned lane. The half-line weights
// (128 on one line, 127 on the other: the half-line shift, field 1 to
// field 2) without widening: (x x 128 + y x 127) >> 8 equals
// (x + y - ceil(y / 128)) >> 1 for every pair of bytes, a rounded-down
// average, which is the complement of pavgb on the complements.
// Every step loads both inputs before it stores, so dst may equal a.

constexpr bool isHalfLine(uint32_t wx, uint32_t wy) { return wx == 128 && wy == 127; }

OXM_TARGET("sse2") inline __m128i load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
OXM_TARGET("sse2") inline void store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

OXM_TARGET("sse2") inline __m128i blend16(__m128i a, __m128i b, __m128i wa, __m128i wb) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), wa),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), wa),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wb));
    return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

OXM_TARGET("sse2") inline __m128i halfLine16(__m128i x, __m128i y) {
    const __m128i ones = _mm_set1_epi8(-1);
    const __m128i t = _mm_subs_epu8(y, _mm_set1_epi8(1));                           // y - [y > 0]
    const __m128i y2 = _mm_add_epi8(t, _mm_cmpgt_epi8(_mm_setzero_si128(), t));  // - [t >= 128]
    return _mm_xor_si128(_mm_avg_epu8(_mm_xor_si128(x, ones), _mm_xor_si128(y2, ones)), ones);
}

// The steps are handed to the row loops as objects of a type of their own
// (these, or capturing lambdas), never as function pointers, so that they
// are inlined.
struct HalfLineStep16 {
    OXM_TARGET("sse2") __m128i operator()(__m128i x, __m128i y) const { return halfLine16(x, y); }
};

// The whole 16-byte steps of a row; returns the bytes done.
template <typename Step16>
OXM_TARGET("sse2") inline size_t steps16(const uint8_t* x, const uint8_t* y, uint8_t* dst, size_t bytes, Step16 step) {
    size_t k = 0;
    for (; k + 16 <= bytes; k += 16) store16(dst + k, step(load16(x + k), load16(y + k)));
    return k;
}

}  // namespace

OXM_TARGET("sse2") void BlendRow_SSE2(const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb, uint8_t* dst,
                                      size_t bytes) {
    size_t k;
    if (isHalfLine(wa, wb)) {
        k = steps16(a, b, dst, bytes, HalfLineStep16{});
    } else if (isHalfLine(wb, wa)) {
        k = steps16(b, a, dst, bytes, HalfLineStep16{});
    } else {
        const __m128i va = _mm_set1_epi16(static_cast<short>(wa)), vb = _mm_set1_epi16(static_cast<short>(wb));
        k = steps16(a, b, dst, bytes, [va, vb](__m128i x, __m128i y) OXM_TARGET("sse2") { return blend16(x, y, va, vb); });
    }
    if (k < bytes) BlendRow_C(a + k, wa, b + k, wb, dst + k, bytes - k);
}

// AVX2: the bytes of A and B are interleaved and biased by -128 so that one
// pmaddubsw (unsigned weights x signed pixels) gives wa x (A - 128) +
// wb x (B - 128), within +-32640 for wa + wb <= 255; adding 128 x (wa + wb)
// back (with 16-bit wrap) leaves the exact sum wa x A + wb x B <= 65025.
namespace {

OXM_TARGET("avx,avx2") inline __m256i load32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
OXM_TARGET("avx,avx2") inline void store32(uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

OXM_TARGET("avx,avx2") inline __m256i blend32(__m256i x, __m256i y, __m256i weights, __m256i bias) {
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    x = _mm256_xor_si256(x, flip);
    y = _mm256_xor_si256(y, flip);
    __m256i lo = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(x, y)), bias);
    __m256i hi = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(x, y)), bias);
    return _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
}

OXM_TARGET("avx,avx2") inline __m256i halfLine32(__m256i x, __m256i y) {
    const __m256i ones = _mm256_set1_epi8(-1);
    const __m256i t = _mm256_subs_epu8(y, _mm256_set1_epi8(1));
    const __m256i y2 = _mm256_add_epi8(t, _mm256_cmpgt_epi8(_mm256_setzero_si256(), t));
    return _mm256_xor_si256(_mm256_avg_epu8(_mm256_xor_si256(x, ones), _mm256_xor_si256(y2, ones)), ones);
}

struct HalfLineStep32 {
    OXM_TARGET("avx,avx2") __m256i operator()(__m256i x, __m256i y) const { return halfLine32(x, y); }
};

// The whole 32-byte steps of a row, two at a time, then one 16-byte step;
// returns the bytes done. Unpack and pack work within 128-bit lanes, so the
// order is kept.
template <typename Step32, typename Step16>
OXM_TARGET("avx,avx2") inline size_t steps32(const uint8_t* x, const uint8_t* y, uint8_t* dst, size_t bytes,
                                             Step32 step32, Step16 step16) {
    size_t k = 0;
    for (; k + 64 <= bytes; k += 64) {
        const __m256i x0 = load32(x + k), y0 = load32(y + k), x1 = load32(x + k + 32), y1 = load32(y + k + 32);
        store32(dst + k, step32(x0, y0));
        store32(dst + k + 32, step32(x1, y1));
    }
    if (k + 32 <= bytes) {
        store32(dst + k, step32(load32(x + k), load32(y + k)));
        k += 32;
    }
    if (k + 16 <= bytes) {
        store16(dst + k, step16(load16(x + k), load16(y + k)));
        k += 16;
    }
    return k;
}

}  // namespace

OXM_TARGET("avx,avx2") void BlendRow_AVX2(const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb,
                                          uint8_t* dst, size_t bytes) {
    size_t k;
    if (isHalfLine(wa, wb)) {
        k = steps32(a, b, dst, bytes, HalfLineStep32{}, HalfLineStep16{});
    } else if (isHalfLine(wb, wa)) {
        k = steps32(b, a, dst, bytes, HalfLineStep32{}, HalfLineStep16{});
    } else {
        const __m256i weights = _mm256_set1_epi16(static_cast<short>(wa | (wb << 8)));
        const __m256i bias = _mm256_set1_epi16(static_cast<short>(128 * (wa + wb)));
        const __m128i va = _mm_set1_epi16(static_cast<short>(wa)), vb = _mm_set1_epi16(static_cast<short>(wb));
        k = steps32(
            a, b, dst, bytes,
            [weights, bias](__m256i x, __m256i y) OXM_TARGET("avx,avx2") { return blend32(x, y, weights, bias); },
            [va, vb](__m128i x, __m128i y) OXM_TARGET("avx,avx2") { return blend16(x, y, va, vb); });
    }
    if (k < bytes) BlendRow_C(a + k, wa, b + k, wb, dst + k, bytes - k);
}

// AVX-512BW: the AVX2 methods on 64 bytes at a time.
namespace {

OXM_TARGET("avx,avx2,avx512f,avx512bw") inline __m512i halfLine64(__m512i x, __m512i y) {
    const __m512i ones = _mm512_set1_epi8(-1);
    const __m512i t = _mm512_subs_epu8(y, _mm512_set1_epi8(1));
    const __m512i y2 = _mm512_mask_sub_epi8(t, _mm512_movepi8_mask(t), t, _mm512_set1_epi8(1));
    return _mm512_xor_si512(_mm512_avg_epu8(_mm512_xor_si512(x, ones), _mm512_xor_si512(y2, ones)), ones);
}

struct HalfLineStep64 {
    OXM_TARGET("avx,avx2,avx512f,avx512bw") __m512i operator()(__m512i x, __m512i y) const {
        return halfLine64(x, y);
    }
};

// The 64-byte steps of a row whose destination is on the 64-byte grid, with
// an input that lies 32 bytes off it (lines of 1440 bytes, 720 pixels, one
// line apart): such an input is loaded on the grid and neighbouring loads
// are joined with valignq, as a load off the grid would span two cache lines
// every time. The first load takes only its upper half (the masked-off half
// may lie before the row and is not touched); a step runs only while its
// next grid load ends inside the row. Returns the bytes done.
template <bool kOffGrid>
class GridInput {
public:
    OXM_TARGET("avx,avx2,avx512f,avx512bw") GridInput(const uint8_t* p, size_t k) : p_(p) {
        if (kOffGrid) low_ = _mm512_maskz_loadu_epi64(0xF0, p + k - 32);
    }
    // Bytes k .. k + 63; off the grid, k + 96 must not pass the row's end.
    OXM_TARGET("avx,avx2,avx512f,avx512bw") __m512i at(size_t k) {
        if (!kOffGrid) return _mm512_loadu_si512(p_ + k);
        const __m512i high = _mm512_load_si512(p_ + k + 32);
        const __m512i v = _mm512_maskz_alignr_epi64(0xFF, high, low_, 4);
        low_ = high;
        return v;
    }

private:
    const uint8_t* p_;
    __m512i low_ = _mm512_setzero_si512();
};

template <bool kXOffGrid, bool kYOffGrid, typename Step64>
OXM_TARGET("avx,avx2,avx512f,avx512bw") inline size_t gridSteps64(const uint8_t* x, const uint8_t* y, uint8_t* dst,
                                                                  size_t k, size_t bytes, Step64 step) {
    GridInput<kXOffGrid> xs(x, k);
    GridInput<kYOffGrid> ys(y, k);
    for (; k + 160 <= bytes; k += 128) {
        const __m512i x0 = xs.at(k), y0 = ys.at(k), x1 = xs.at(k + 64), y1 = ys.at(k + 64);
        _mm512_store_si512(dst + k, step(x0, y0));
        _mm512_store_si512(dst + k + 64, step(x1, y1));
    }
    for (; k + 96 <= bytes; k += 64) {
        const __m512i xv = xs.at(k);
        _mm512_store_si512(dst + k, step(xv, ys.at(k)));
    }
    return k;
}

// A whole row. A partial step goes through byte masks: masked-off bytes are
// neither read (no fault) nor written. A first partial step brings the
// destination to a 64-byte boundary, so that lines of 1440 bytes (32 bytes
// off every other line) do not split every store across cache lines.
template <typename Step64>
OXM_TARGET("avx,avx2,avx512f,avx512bw") inline void steps64(const uint8_t* x, const uint8_t* y, uint8_t* dst,
                                                            size_t bytes, Step64 step) {
    auto partial = [&](size_t k, size_t n) OXM_TARGET("avx,avx2,avx512f,avx512bw") {  // 1 <= n <= 64
        const __mmask64 m = ~uint64_t{0} >> (64 - n);
        _mm512_mask_storeu_epi8(dst + k, m, step(_mm512_maskz_loadu_epi8(m, x + k), _mm512_maskz_loadu_epi8(m, y + k)));
    };
    if (bytes == 0) return;
    size_t k = (64 - (reinterpret_cast<uintptr_t>(dst) & 63)) & 63;
    if (k >= bytes) {
        partial(0, bytes);
        return;
    }
    if (k != 0) partial(0, k);
    const bool xOff = (reinterpret_cast<uintptr_t>(x + k) & 63) == 32;
    const bool yOff = (reinterpret_cast<uintptr_t>(y + k) & 63) == 32;
    if (xOff && yOff)
        k = gridSteps64<true, true>(x, y, dst, k, bytes, step);
    else if (xOff)
        k = gridSteps64<true, false>(x, y, dst, k, bytes, step);
    else if (yOff)
        k = gridSteps64<false, true>(x, y, dst, k, bytes, step);
    for (; k + 128 <= bytes; k += 128) {
        const __m512i x0 = _mm512_loadu_si512(x + k), y0 = _mm512_loadu_si512(y + k);
        const __m512i x1 = _mm512_loadu_si512(x + k + 64), y1 = _mm512_loadu_si512(y + k + 64);
        _mm512_store_si512(dst + k, step(x0, y0));
        _mm512_store_si512(dst + k + 64, step(x1, y1));
    }
    for (; k + 64 <= bytes; k += 64) _mm512_store_si512(dst + k, step(_mm512_loadu_si512(x + k), _mm512_loadu_si512(y + k)));
    if (k < bytes) partial(k, bytes - k);
}

}  // namespace

OXM_TARGET("avx,avx2,avx512f,avx512bw") void BlendRow_AVX512(const uint8_t* a, uint32_t wa, const uint8_t* b,
                                                             uint32_t wb, uint8_t* dst, size_t bytes) {
    if (isHalfLine(wa, wb)) return steps64(a, b, dst, bytes, HalfLineStep64{});
    if (isHalfLine(wb, wa)) return steps64(b, a, dst, bytes, HalfLineStep64{});
    const __m512i weights = _mm512_set1_epi16(static_cast<short>(wa | (wb << 8)));
    const __m512i bias = _mm512_set1_epi16(static_cast<short>(128 * (wa + wb)));
    const __m512i flip = _mm512_set1_epi8(static_cast<char>(0x80));
    steps64(a, b, dst, bytes, [weights, bias, flip](__m512i x, __m512i y) OXM_TARGET("avx,avx2,avx512f,avx512bw") {
        x = _mm512_xor_si512(x, flip);
        y = _mm512_xor_si512(y, flip);
        __m512i lo = _mm512_add_epi16(_mm512_maddubs_epi16(weights, _mm512_unpacklo_epi8(x, y)), bias);
        __m512i hi = _mm512_add_epi16(_mm512_maddubs_epi16(weights, _mm512_unpackhi_epi8(x, y)), bias);
        return _mm512_packus_epi16(_mm512_srli_epi16(lo, 8), _mm512_srli_epi16(hi, 8));
    });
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
