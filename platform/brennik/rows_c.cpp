// The portable reference rows of the Brennik stand-in.
#include "brennik/brennik_rows.h"

#include "brennik/colour_matrix.h"

namespace oxm {
namespace brennik {
namespace rows {

void blendRowC(const uint8_t* a, uint32_t wa, const uint8_t* b, uint32_t wb, uint8_t* dst, size_t bytes) {
    if (wa <= 255 && wb <= 255 && wa + wb <= 255) {
        // The usual case: every sum fits 16 bits, so 32-bit arithmetic is exact.
        for (size_t k = 0; k < bytes; ++k)
            dst[k] = static_cast<uint8_t>((a[k] * wa + b[k] * wb) >> 8);
        return;
    }
    for (size_t k = 0; k < bytes; ++k)
        dst[k] = static_cast<uint8_t>((uint64_t{a[k]} * wa + uint64_t{b[k]} * wb) >> 8);
}

void bgrxToUyvyRowC(const uint8_t* src, uint8_t* dst, size_t pixels) {
    using namespace oxm::colour;
    size_t i = 0;
    for (; i + 2 <= pixels; i += 2) {
        const uint8_t* p0 = src + 4 * i;
        const uint8_t* p1 = p0 + 4;
        dst[0] = blueDiffOf(p0[0], p0[1], p0[2]);
        dst[1] = lumaOf(p0[0], p0[1], p0[2]);
        dst[2] = redDiffOf(p0[0], p0[1], p0[2]);
        dst[3] = lumaOf(p1[0], p1[1], p1[2]);
        dst += 4;
    }
    if (i < pixels) {  // a lone last pixel: the first half of a pair only
        const uint8_t* p0 = src + 4 * i;
        dst[0] = blueDiffOf(p0[0], p0[1], p0[2]);
        dst[1] = lumaOf(p0[0], p0[1], p0[2]);
    }
}

}  // namespace rows
}  // namespace brennik
}  // namespace oxm
