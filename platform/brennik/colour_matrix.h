// The fixed-point colour matrix from 8-bit RGB to studio-range Y, Cb, Cr
// (BT.601 coefficients with 15 fraction bits). Every RGB-to-UYVY path of the
// library (24-bit stills, 32-bit stills, palettes) gives these exact bytes.
#ifndef OXMLIB2_PLATFORM_COLOUR_MATRIX_H
#define OXMLIB2_PLATFORM_COLOUR_MATRIX_H

#include <cstdint>

namespace oxm {
namespace colour {

constexpr int32_t kYFromB = 3211, kYFromG = 16545, kYFromR = 8421;
constexpr int32_t kCbFromB = 14385, kCbFromG = -9535, kCbFromR = -4850;
constexpr int32_t kCrFromB = -2327, kCrFromG = -12059, kCrFromR = 14385;
constexpr int kFractionBits = 15;

constexpr uint8_t clampByte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<uint8_t>(v)); }

// The shifts are arithmetic: sums round toward minus infinity.
constexpr uint8_t lumaOf(int32_t b, int32_t g, int32_t r) {
    return clampByte(((kYFromB * b + kYFromG * g + kYFromR * r) >> kFractionBits) + 16);
}
constexpr uint8_t blueDiffOf(int32_t b, int32_t g, int32_t r) {
    return clampByte(((kCbFromB * b + kCbFromG * g + kCbFromR * r) >> kFractionBits) + 128);
}
constexpr uint8_t redDiffOf(int32_t b, int32_t g, int32_t r) {
    return clampByte(((kCrFromB * b + kCrFromG * g + kCrFromR * r) >> kFractionBits) + 128);
}

}  // namespace colour
}  // namespace oxm

#endif
