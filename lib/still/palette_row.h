// The row family that reads one line of an 8-bit indexed picture into UYVY:
// for each pair of indices the Cb, Y and Cr of the left colour and the Y of
// the right one. `dst` receives exactly 4 x pairs bytes and nothing beyond
// them; no row reads past the 2 x pairs indices of `indices`.
//
// PaletteRow_C is the reference. It looks each pair up in the two-index
// table when there is one (256 KiB, worth building only for pictures with
// more pairs than it has entries), else takes two look-ups a pair.
// PaletteRow_AVX512 looks up 64 indices at a time in the three byte planes,
// each held in four registers (byte permutes across two registers, VBMI).
#ifndef OXMLIB2_STILL_PALETTE_ROW_H
#define OXMLIB2_STILL_PALETTE_ROW_H

#include <cstdint>
#include <vector>

#include "base/row_target.h"
#include "cpu_features.h"

namespace oxm {

constexpr uint32_t kPaletteColours = 256;

// What the rows look up, made once per held picture.
struct PaletteLookups {
    // Each colour as one UYVY pair of two equal pixels: Cb, Y, Cr, Y in
    // memory order.
    uint32_t pairOfColour[kPaletteColours] = {};
    // The finished pair of indices left | right << 8; empty when not built.
    std::vector<uint32_t> pairOfTwo;
    // The same colours as byte planes, for the vectorised row.
    alignas(64) uint8_t y[kPaletteColours] = {};
    alignas(64) uint8_t cb[kPaletteColours] = {};
    alignas(64) uint8_t cr[kPaletteColours] = {};
};

// The pair of indices left, right: Cb, Y and Cr of colour `left` (bytes 0
// to 2 of its pair), then the Y of colour `right` (byte 3 of its pair).
inline uint32_t pairOfIndices(const uint32_t* pairOfColour, uint32_t left, uint32_t right) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    constexpr uint32_t kFirstThreeBytes = 0xFFFFFF00u;
#else
    constexpr uint32_t kFirstThreeBytes = 0x00FFFFFFu;
#endif
    return (pairOfColour[left] & kFirstThreeBytes) | (pairOfColour[right] & ~kFirstThreeBytes);
}

using PaletteRowFunction = void (*)(const uint8_t* indices, uint8_t* dst, uint32_t pairs,
                                    const PaletteLookups& lookups);

void PaletteRow_C(const uint8_t* indices, uint8_t* dst, uint32_t pairs, const PaletteLookups& lookups);
#if defined(OXM_X86_ROWS)
void PaletteRow_AVX512(const uint8_t* indices, uint8_t* dst, uint32_t pairs, const PaletteLookups& lookups);
#endif

extern const cpu::RowTable<PaletteRowFunction> kPaletteRows;

}  // namespace oxm

#endif
