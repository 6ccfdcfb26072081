// The gather rows of the field conversion: the portable reference, and SSSE3
// rows that fetch each 8-byte block with one unaligned 16-byte load and one
// pshufb through the block's window. Identical bytes either way.
#include "video/gather_rows.h"

namespace oxm {
namespace gather {

// Byte k of out becomes s[t[k]]. Every table entry must be below the source line length, since
// nothing here checks it; whole blocks are unrolled by eight and the remainder is done byte by
// byte.
void GatherRow_C(const uint8_t* s, uint8_t* out, const Plan& plan) {
    const uint32_t* t = plan.table;
    // kBlockBytes is a power of two, so the mask rounds down to whole blocks: 21 bytes give 16
    // unrolled bytes and a tail of 5.
    const size_t whole = plan.bytes & ~(kBlockBytes - 1);
    size_t k = 0;
    for (; k < whole; k += 8) {
        out[k] = s[t[k]];
        out[k + 1] = s[t[k + 1]];
        out[k + 2] = s[t[k + 2]];
        out[k + 3] = s[t[k + 3]];
        out[k + 4] = s[t[k + 4]];
        out[k + 5] = s[t[k + 5]];
        out[k + 6] = s[t[k + 6]];
        out[k + 7] = s[t[k + 7]];
    }
    for (; k < plan.bytes; ++k) out[k] = s[t[k]];
}

// Each byte goes through blendByte, so f must be at most 255. For example, f = 128, b = 200, a =
// 100 gives (25600 + 12700) >> 8 = 149.
void GatherBlendRow_C(const uint8_t* s1, const uint8_t* s0, uint32_t f, uint8_t* out, const Plan& plan) {
    const uint32_t* t = plan.table;
    const size_t whole = plan.bytes & ~(kBlockBytes - 1);
    size_t k = 0;
    for (; k < whole; k += 8)
        for (size_t m = 0; m < 8; ++m) out[k + m] = blendByte(s1[t[k + m]], s0[t[k + m]], f);
    for (; k < plan.bytes; ++k) out[k] = blendByte(s1[t[k]], s0[t[k]], f);
}

#if defined(OXM_X86_ROWS)

namespace {

// Every offset is below 16, so pshufb takes each result byte from the window. The 64-bit load
// zeroes the upper offset lanes.
OXM_TARGET("sse2,ssse3") inline __m128i fetch8(const uint8_t* s, const Plan& plan, size_t b) {
    const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + plan.base[b]));
    const __m128i offsets = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(plan.offsets[b]));
    return _mm_shuffle_epi8(window, offsets);  // the upper 8 bytes are don't-care
}

}  // namespace

OXM_TARGET("sse2,ssse3") void GatherRow_SSSE3(const uint8_t* s, uint8_t* out, const Plan& plan) {
    const uint32_t* t = plan.table;
    const size_t blocks = plan.bytes / kBlockBytes;
    for (size_t b = 0; b < blocks; ++b) {
        uint8_t* o = out + b * kBlockBytes;
        // buildWindows writes kNoWindow to offsets[0] alone when it rejects a block, and a real
        // offset is below 16, so one byte decides.
        if (plan.offsets[b][0] != kNoWindow) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), fetch8(s, plan, b));
        } else {
            const uint32_t* tb = t + b * kBlockBytes;
            for (size_t m = 0; m < kBlockBytes; ++m) o[m] = s[tb[m]];
        }
    }
    // Bytes past the last whole block always use the table.
    for (size_t k = blocks * kBlockBytes; k < plan.bytes; ++k) out[k] = s[t[k]];
}

OXM_TARGET("sse2,ssse3") void GatherBlendRow_SSSE3(const uint8_t* s1, const uint8_t* s0, uint32_t f, uint8_t* out,
                                                   const Plan& plan) {
    const uint32_t* t = plan.table;
    const size_t blocks = plan.bytes / kBlockBytes;
    // The widened products fit unsigned 16-bit lanes: 255 x f + 255 x (255 - f) = 65025. The
    // logical shift by 8 then leaves at most 254, which packus keeps unchanged, matching
    // blendByte.
    const __m128i w1 = _mm_set1_epi16(static_cast<short>(f)), w0 = _mm_set1_epi16(static_cast<short>(255 - f));
    const __m128i zero = _mm_setzero_si128();
    for (size_t b = 0; b < blocks; ++b) {
        uint8_t* o = out + b * kBlockBytes;
        if (plan.offsets[b][0] != kNoWindow) {
            const __m128i x1 = _mm_unpacklo_epi8(fetch8(s1, plan, b), zero);
            const __m128i x0 = _mm_unpacklo_epi8(fetch8(s0, plan, b), zero);
            const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(x1, w1), _mm_mullo_epi16(x0, w0));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(_mm_srli_epi16(sum, 8), zero));
        } else {
            const uint32_t* tb = t + b * kBlockBytes;
            for (size_t m = 0; m < kBlockBytes; ++m) o[m] = blendByte(s1[tb[m]], s0[tb[m]], f);
        }
    }
    for (size_t k = blocks * kBlockBytes; k < plan.bytes; ++k) out[k] = blendByte(s1[t[k]], s0[t[k]], f);
}

#endif

// For each whole block, this finds the lowest and highest source byte and fixes a 16-byte window
// holding all eight, if one fits in the line.
void buildWindows(Plan& plan, size_t srcLineBytes) {
    const size_t blocks = plan.bytes / kBlockBytes;
    for (size_t b = 0; b < blocks; ++b) {
        const uint32_t* tb = plan.table + b * kBlockBytes;
        uint32_t lo = tb[0], hi = tb[0];
        for (size_t m = 1; m < kBlockBytes; ++m) {
            lo = tb[m] < lo ? tb[m] : lo;
            hi = tb[m] > hi ? tb[m] : hi;
        }
        // The window starts at the lowest byte, moved back so that it ends
        // inside the line; a line shorter than 16 bytes has no window.
        plan.offsets[b][0] = kNoWindow;
        if (srcLineBytes < 16) continue;
        // With a 100-byte line and lo = 90, the window starts at 84 so that it ends at the line's
        // end. If hi were 100 or more, then hi - base >= 16 and the block keeps kNoWindow.
        const size_t base = lo + 16 <= srcLineBytes ? lo : srcLineBytes - 16;
        if (hi - base >= 16) continue;
        plan.base[b] = static_cast<uint32_t>(base);
        // Offsets are below 16 here, so they fit a byte and never equal kNoWindow.
        for (size_t m = 0; m < kBlockBytes; ++m) plan.offsets[b][m] = static_cast<uint8_t>(tb[m] - base);
    }
}

#if defined(OXM_X86_ROWS)
// Only the portable row and, in the third slot, the SSSE3 row are filled; the other slots are
// nullptr.
const cpu::RowTable<GatherRowFunction> kGatherRows = {GatherRow_C, nullptr, GatherRow_SSSE3, nullptr, nullptr};
const cpu::RowTable<GatherBlendRowFunction> kGatherBlendRows = {GatherBlendRow_C, nullptr, GatherBlendRow_SSSE3,
                                                                nullptr, nullptr};
#else
// Without OXM_X86_ROWS, the portable rows are the only entries.
const cpu::RowTable<GatherRowFunction> kGatherRows = {GatherRow_C, nullptr, nullptr, nullptr, nullptr};
const cpu::RowTable<GatherBlendRowFunction> kGatherBlendRows = {GatherBlendRow_C, nullptr, nullptr, nullptr,
                                                                nullptr};
#endif

}  // namespace gather
}  // namespace oxm
