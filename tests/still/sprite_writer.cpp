/*
 * Builds a one-sprite RISC OS sprite file in memory. The pixels are packed into word-padded lines
 * first, because the header's offsets come from the palette's length and the lines' size. Then the
 * header words, name, palette pairs and lines are appended in file order.
 */
#include "sprite_writer.h"

#include <cstddef>

namespace stilltest {
namespace {

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> spriteFile(const SpriteFields& s) {
    const uint32_t lineBits = s.width * s.bits;
    // Lines round up to whole 32-bit words: 5 pixels of 4 bits are 20 bits, which is one word, so
    // the last bit used is 19.
    const uint32_t words = (lineBits + 31) / 32;
    std::vector<uint8_t> lines(size_t(words) * 4 * s.height, 0);
    for (uint32_t y = 0; y < s.height; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            const uint64_t value = s.pixels[size_t(y) * s.width + x];
            // Pixel x starts at bit x * bits of its line, low bit first, and only its low `bits`
            // bits are kept: with 4 bits, x = 3 starts in byte 1 at bit 4.
            const uint64_t bit = uint64_t(x) * s.bits;
            for (uint32_t k = 0; k < s.bits; ++k) {
                if ((value >> k) & 1u) {
                    const uint64_t at = bit + k;
                    lines[size_t(y) * words * 4 + at / 8] |= uint8_t(1u << (at % 8));
                }
            }
        }
    }
    const uint32_t image = 44 + 8 * uint32_t(s.palette.size());
    const uint32_t spriteBytes = image + uint32_t(lines.size());
    std::vector<uint8_t> file;
    put32(file, 1);                  // sprites
    put32(file, 16);                 // first sprite, from the area's start
    put32(file, 16 + spriteBytes);   // free space
    put32(file, spriteBytes);        // next sprite
    const char name[12] = "picture";
    file.insert(file.end(), name, name + 12);
    put32(file, words - 1);
    put32(file, s.height - 1);
    put32(file, 0);                          // first bit used
    put32(file, (lineBits - 1) % 32);        // last bit used
    put32(file, image);
    put32(file, image);                      // no mask
    put32(file, s.mode);
    for (uint32_t c : s.palette) {
        // &BBGGRR00: red in byte 1, blue in byte 3; twice (the flash colour).
        const uint32_t word = (c & 0xFFu) << 24 | (c >> 8 & 0xFFu) << 16 | (c >> 16 & 0xFFu) << 8;
        put32(file, word);
        put32(file, word);
    }
    file.insert(file.end(), lines.begin(), lines.end());
    return file;
}

}  // namespace stilltest
