// RISC OS sprite files written byte by byte: one sprite, its pixels packed
// from the low bits of each little-endian word up, lines padded to words.
#ifndef OXMLIB2_TESTS_STILL_SPRITE_WRITER_H
#define OXMLIB2_TESTS_STILL_SPRITE_WRITER_H

#include <cstdint>
#include <vector>

namespace stilltest {

struct SpriteFields {
    uint32_t mode = 28;      // an old mode number, or a new-format mode word
    uint32_t bits = 8;       // of the mode, for packing
    uint32_t width = 0;      // pixels
    uint32_t height = 0;
    std::vector<uint32_t> palette;  // 0x00RRGGBB each; none for the default
    std::vector<uint32_t> pixels;   // top line first: indices, or the stored value
};

std::vector<uint8_t> spriteFile(const SpriteFields& shape);

// The mode word of a new-format sprite of type `type` at 90 dots an inch.
inline uint32_t newSpriteMode(uint32_t type) { return type << 27 | 90u << 14 | 90u << 1 | 1u; }

}  // namespace stilltest

#endif
