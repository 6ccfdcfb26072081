// BMP files written byte by byte from their fields, for the tests and the
// fuzz seeds: any header size, coding, masks, palette and stored pixels, with
// nothing checked, so that broken files are as easy to make as good ones.
#ifndef OXMLIB2_TESTS_STILL_BMP_WRITER_H
#define OXMLIB2_TESTS_STILL_BMP_WRITER_H

#include <cstdint>
#include <vector>

namespace stilltest {

struct BmpFields {
    uint32_t headerBytes = 40;  // 12, 16, 40, 52, 56, 64, 108 or 124 (or anything)
    int32_t width = 0;
    int32_t height = 0;         // negative: stored top line first
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    // Red, green, blue and alpha masks: inside the header where it has room
    // for them, else after a 40-byte header (three, or four for coding 6).
    std::vector<uint32_t> masks;
    // Entries as B, G, R (and a zero byte beyond a 12-byte header).
    std::vector<uint32_t> palette;  // 0x00RRGGBB each
    std::vector<uint8_t> pixels;    // as stored
    uint32_t colourSpace = 0x73524742;  // 'sRGB'; 'MBED' names an embedded profile
    std::vector<uint8_t> profile;       // after the pixels, named by a 124-byte header
};

std::vector<uint8_t> bmpFile(const BmpFields& shape);

// Stored lines of `bits`: each `width` pixels' bytes padded to 4.
std::vector<uint8_t> paddedLines(const std::vector<std::vector<uint8_t>>& lines);

}  // namespace stilltest

#endif
