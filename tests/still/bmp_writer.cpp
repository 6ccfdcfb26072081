#include "bmp_writer.h"

#include <cstddef>

namespace stilltest {
namespace {

void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
uint32_t mask(const BmpFields& s, size_t i) { return i < s.masks.size() ? s.masks[i] : 0; }

}  // namespace

std::vector<uint8_t> paddedLines(const std::vector<std::vector<uint8_t>>& lines) {
    std::vector<uint8_t> out;
    for (const auto& line : lines) {
        out.insert(out.end(), line.begin(), line.end());
        out.resize((out.size() + 3) / 4 * 4, 0);
    }
    return out;
}

std::vector<uint8_t> bmpFile(const BmpFields& s) {
    std::vector<uint8_t> info;
    put32(info, s.headerBytes);
    if (s.headerBytes == 12) {
        put16(info, uint32_t(s.width));
        put16(info, uint32_t(s.height));
        put16(info, 1);
        put16(info, s.bits);
    } else {
        put32(info, uint32_t(s.width));
        put32(info, uint32_t(s.height));
        put16(info, 1);
        put16(info, s.bits);
        put32(info, s.compression);
        put32(info, uint32_t(s.pixels.size()));
        put32(info, 2835);
        put32(info, 2835);
        put32(info, s.coloursUsed);
        put32(info, 0);
        if (s.headerBytes >= 52 && s.headerBytes != 64) {
            for (size_t i = 0; i < 3; ++i) put32(info, mask(s, i));
        }
        if (s.headerBytes >= 56 && s.headerBytes != 64) put32(info, mask(s, 3));
        if (s.headerBytes >= 108 && s.headerBytes != 64) put32(info, s.colourSpace);
    }
    info.resize(s.headerBytes, 0);
    // Masks the header has no room for follow it.
    const size_t inside = s.headerBytes >= 56 && s.headerBytes != 64 ? 4 : s.headerBytes == 52 ? 3 : 0;
    const size_t named = s.compression == 6 ? 4 : s.compression == 3 ? 3 : 0;
    for (size_t i = inside; i < named; ++i) put32(info, mask(s, i));
    for (uint32_t entry : s.palette) {
        info.push_back(uint8_t(entry));
        info.push_back(uint8_t(entry >> 8));
        info.push_back(uint8_t(entry >> 16));
        if (s.headerBytes != 12) info.push_back(0);
    }
    const uint32_t dataStart = 14 + uint32_t(info.size());
    std::vector<uint8_t> file = {'B', 'M'};
    put32(file, dataStart + uint32_t(s.pixels.size() + s.profile.size()));
    put32(file, 0);
    put32(file, dataStart);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), s.pixels.begin(), s.pixels.end());
    if (!s.profile.empty() && s.headerBytes == 124) {
        // The profile's place, counted from the info header, and its size.
        const uint32_t at = uint32_t(info.size() + s.pixels.size());
        for (int i = 0; i < 4; ++i) file[14 + 112 + i] = uint8_t(at >> (8 * i));
        for (int i = 0; i < 4; ++i) file[14 + 116 + i] = uint8_t(s.profile.size() >> (8 * i));
        file.insert(file.end(), s.profile.begin(), s.profile.end());
    }
    return file;
}

}  // namespace stilltest
