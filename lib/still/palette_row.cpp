// The 8-bit palette rows.
#include "still/palette_row.h"

#include <cstring>

#include "base/byte_order.h"

namespace oxm {

void PaletteRow_C(const uint8_t* indices, uint8_t* dst, uint32_t pairs, const PaletteLookups& lookups) {
    uint32_t k = 0;
    if (!lookups.pairOfTwo.empty()) {
        const uint32_t* table = lookups.pairOfTwo.data();
        // Four pairs a step: eight indices in two loads, one 16-byte store.
        for (; k + 4 <= pairs; k += 4) {
            const uint32_t first = loadLe32(indices + 2 * k);
            const uint32_t second = loadLe32(indices + 2 * k + 4);
            const uint32_t words[4] = {table[first & 0xFFFFu], table[first >> 16], table[second & 0xFFFFu],
                                       table[second >> 16]};
            std::memcpy(dst + 4 * k, words, sizeof words);
        }
        for (; k < pairs; ++k) {
            const uint32_t word = table[loadLe16(indices + 2 * k)];
            std::memcpy(dst + 4 * k, &word, 4);
        }
        return;
    }
    for (; k < pairs; ++k) {
        const uint32_t word = pairOfIndices(lookups.pairOfColour, indices[2 * k], indices[2 * k + 1]);
        std::memcpy(dst + 4 * k, &word, 4);
    }
}

#if defined(OXM_X86_ROWS)

namespace {

#define OXM_VBMI_ROW OXM_TARGET("avx,avx2,avx512f,avx512bw,avx512vbmi")

// A 256-byte plane in four registers.
struct Plane {
    __m512i part[4];
};

// Unaligned loads: as fast on aligned planes, and safe where an allocator
// did not honour the planes' alignment.
OXM_VBMI_ROW inline Plane loadPlane(const uint8_t* plane) {
    return {{_mm512_loadu_si512(plane), _mm512_loadu_si512(plane + 64), _mm512_loadu_si512(plane + 128),
             _mm512_loadu_si512(plane + 192)}};
}

// plane[index] for 64 indices: the low seven bits pick from the first or the
// second half, bit 7 picks the half.
OXM_VBMI_ROW inline __m512i lookUp(__m512i index, const Plane& plane) {
    const __m512i low = _mm512_permutex2var_epi8(plane.part[0], index, plane.part[1]);
    const __m512i high = _mm512_permutex2var_epi8(plane.part[2], index, plane.part[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

// Which of 32 indices each of 64 output bytes takes: pair p gives bytes
// 4p..4p+3 from indices 2p, 2p, 2p, 2p + 1.
alignas(64) constexpr uint8_t kPairBytesFrom[64] = {
    0,  0,  0,  1,  2,  2,  2,  3,  4,  4,  4,  5,  6,  6,  6,  7,  8,  8,  8,  9,  10, 10,
    10, 11, 12, 12, 12, 13, 14, 14, 14, 15, 16, 16, 16, 17, 18, 18, 18, 19, 20, 20, 20, 21,
    22, 22, 22, 23, 24, 24, 24, 25, 26, 26, 26, 27, 28, 28, 28, 29, 30, 30, 30, 31};

// Bytes 0 and 2 of each pair are Cb and Cr; 1 and 3 are Y.
constexpr __mmask64 kCbBytes = 0x1111111111111111ull;
constexpr __mmask64 kCrBytes = 0x4444444444444444ull;

struct Planes {
    Plane y, cb, cr;
};

// 64 output bytes, 16 pairs, from the indices of 32 pairs in `line`; `from`
// picks the first or the second 16. (The zero-masked permute: GCC 12 warns
// of the plain one's undefined pass-through.)
OXM_VBMI_ROW inline __m512i sixteenPairs(__m512i line, __m512i from, const Planes& planes) {
    const __m512i index = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, from, line);
    return _mm512_mask_blend_epi8(kCbBytes,
                                  _mm512_mask_blend_epi8(kCrBytes, lookUp(index, planes.y), lookUp(index, planes.cr)),
                                  lookUp(index, planes.cb));
}

OXM_VBMI_ROW inline __mmask64 firstBytes(uint32_t count) {
    return count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
}

}  // namespace

OXM_VBMI_ROW void PaletteRow_AVX512(const uint8_t* indices, uint8_t* dst, uint32_t pairs,
                                    const PaletteLookups& lookups) {
    const __m512i fromFirstHalf = _mm512_load_si512(kPairBytesFrom);
    const __m512i fromHalf[2] = {fromFirstHalf, _mm512_add_epi8(fromFirstHalf, _mm512_set1_epi8(32))};
    const Planes planes{loadPlane(lookups.y), loadPlane(lookups.cb), loadPlane(lookups.cr)};
    uint32_t k = 0;
    for (; k + 32 <= pairs; k += 32) {
        const __m512i line = _mm512_loadu_si512(indices + 2 * k);
        _mm512_storeu_si512(dst + 4 * k, sixteenPairs(line, fromHalf[0], planes));
        _mm512_storeu_si512(dst + 4 * k + 64, sixteenPairs(line, fromHalf[1], planes));
    }
    // The last, shorter step loads and stores under masks (slower ones), so
    // no byte outside the row is touched.
    const uint32_t left = pairs - k;
    if (left == 0) return;
    const __m512i line = _mm512_maskz_loadu_epi8(firstBytes(2 * left), indices + 2 * k);
    _mm512_mask_storeu_epi8(dst + 4 * k, firstBytes(4 * left), sixteenPairs(line, fromHalf[0], planes));
    if (left > 16) {
        _mm512_mask_storeu_epi8(dst + 4 * k + 64, firstBytes(4 * (left - 16)), sixteenPairs(line, fromHalf[1], planes));
    }
}

#undef OXM_VBMI_ROW

const cpu::RowTable<PaletteRowFunction> kPaletteRows = {PaletteRow_C, nullptr, nullptr, nullptr, PaletteRow_AVX512};

#else

const cpu::RowTable<PaletteRowFunction> kPaletteRows = {PaletteRow_C, nullptr, nullptr, nullptr, nullptr};

#endif

}  // namespace oxm
