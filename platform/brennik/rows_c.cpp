// The portable reference rows of the Brennik stand-in.
#include "brennik/brennik_rows.h"

#include "base/colour_matrix.h"

namespace oxm {
namespace brennik {

void BlendRow_C(const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb, uint8_t* dst, size_t bytes) {
    if (wa <= 255 && wb <= 255 && wa + wb <= 255) {
        // The usual case: every sum fits 16 bits, so 32-bit arithmetic is exact.
        for (size_t k = 0; k < bytes; ++k)
            dst[k] = static_cast<uint8_t>((a[k] * wa + b[k] * wb) >> 8);
        return;
    }
    for (size_t k = 0; k < bytes; ++k)
        dst[k] = static_cast<uint8_t>((uint64_t{a[k]} * wa + uint64_t{b[k]} * wb) >> 8);
}

void BgrxToUyvyRow_C(const uint8_t* src, uint8_t* dst, size_t pixels) {
    size_t i = 0;
    for (; i + 2 <= pixels; i += 2, src += 8, dst += 4) colour::uyvyPairOf(src, src + 4, dst);
    if (i < pixels) colour::uyvyHalfPairOf(src, dst);
}

#if defined(OXM_X86_ROWS)
const cpu::RowTable<BlendRowFunction> kBlendRows = {BlendRow_C, BlendRow_SSE2, nullptr, BlendRow_AVX2,
                                                    BlendRow_AVX512};
// At AVX-512 the AVX2 row is already faster than the memory it streams.
const cpu::RowTable<BgrxToUyvyRowFunction> kBgrxToUyvyRows = {BgrxToUyvyRow_C, BgrxToUyvyRow_SSE2, nullptr,
                                                              BgrxToUyvyRow_AVX2, nullptr};
#else
const cpu::RowTable<BlendRowFunction> kBlendRows = {BlendRow_C, nullptr, nullptr, nullptr, nullptr};
const cpu::RowTable<BgrxToUyvyRowFunction> kBgrxToUyvyRows = {BgrxToUyvyRow_C, nullptr, nullptr, nullptr, nullptr};
#endif

}  // namespace brennik
}  // namespace oxm
