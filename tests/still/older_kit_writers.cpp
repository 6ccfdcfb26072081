/*
 * Builds files of the kit's older formats byte by byte for tests, checking nothing. The KIPS and
 * YUV12C headers use little-endian 16-bit fields; PSEG records use big-endian ones. `psegRecord`
 * frames every PSEG record, the descriptor and cell position builders fill its data, and
 * `psegFile` wraps a descriptor and body records between begin and end records. YUV12C groups are
 * packed separately by `yuv12cGroup` and passed to `yuv12cFile` as they are.
 */
#include "older_kit_writers.h"

namespace stilltest {
namespace {

void putLe16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void putBe16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// Bits `high` to `low` of `value`, moved down to bit 0.
uint32_t field(uint32_t value, int high, int low) { return (value >> low) & ((1u << (high - low + 1)) - 1u); }

}  // namespace

// Height is written before width, then a 1 at offset 12, then zeros up to the 32-byte header.
Bytes kipsFile(uint16_t width, uint16_t height, const Bytes& indices) {
    Bytes b = {'D', 'F', 'I', 'M', 'A', 'G', '0', '0'};
    putLe16(b, height);
    putLe16(b, width);
    b.push_back(1);
    b.resize(32, 0);
    b.insert(b.end(), indices.begin(), indices.end());
    return b;
}

Bytes kipsPaletteFile(const std::vector<KipsColour>& entries) {
    Bytes b;
    // Four bytes per entry, stored red, blue, green then zero; only as many entries as given.
    for (const KipsColour& c : entries) b.insert(b.end(), {c.red, c.blue, c.green, 0});
    return b;
}

Bytes yuv12cFile(uint16_t width, uint16_t height, const Bytes& groups) {
    // Six tag bytes and two zeros, then x and y both written as 0, then width and height.
    Bytes b = {'Y', 'U', 'V', '1', '2', 'C', 0, 0};
    putLe16(b, 0);
    putLe16(b, 0);
    putLe16(b, width);
    putLe16(b, height);
    b.insert(b.end(), groups.begin(), groups.end());
    return b;
}

Bytes yuv12cGroup(const uint8_t luma[4], int8_t u, int8_t v) {
    // U and V are taken as their two's-complement byte values before their bits are split.
    const uint32_t uu = uint8_t(u), vv = uint8_t(v);
    uint32_t s[6] = {};
    // Each luma and chroma value is spread over the six bytes by bit fields; no field reaches bit
    // 0, so that bit of each value is dropped.
    s[0] = field(luma[0], 3, 1) << 5 | field(uu, 5, 4) << 2 | field(vv, 5, 4);
    s[1] = field(uu, 7, 6) << 6 | field(vv, 7, 6) << 4 | field(luma[0], 7, 4);
    s[2] = field(uu, 3, 2) << 6 | field(vv, 3, 2) << 4 | field(luma[2], 7, 4);
    s[3] = field(luma[1], 7, 1) << 1;
    s[4] = field(luma[3], 7, 1) << 1;
    s[5] = field(luma[2], 3, 1) << 5 | field(uu, 1, 1) << 3 | field(vv, 1, 1) << 1;
    Bytes b;
    for (uint32_t x : s) b.push_back(uint8_t(x));
    return b;
}

Bytes psegRecord(uint32_t type, const Bytes& data, uint16_t sequence) {
    Bytes b = {0x5A};
    // The length counts the 8 bytes after the 0x5A (length, 3-byte type, flags, sequence) plus the
    // data.
    putBe16(b, uint16_t(8 + data.size()));
    b.insert(b.end(), {uint8_t(type >> 16), uint8_t(type >> 8), uint8_t(type), 0});
    putBe16(b, sequence);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes psegDescriptor(uint16_t width, uint16_t height, uint16_t cellWidth, uint16_t cellHeight) {
    // Width and height sit at data offsets 18 and 20 and the cell size at 28 and 30, in 36 bytes
    // of data.
    Bytes data(18, 0);
    putBe16(data, width);
    putBe16(data, height);
    data.resize(28, 0);
    putBe16(data, cellWidth);
    putBe16(data, cellHeight);
    data.resize(36, 0);
    return psegRecord(kPsegDescriptor, data);
}

Bytes psegCellPosition(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t fillWidth,
                       uint16_t fillHeight) {
    Bytes data;
    for (uint16_t v : {x, y, width, height, fillWidth, fillHeight}) putBe16(data, v);
    return psegRecord(kPsegCellPosition, data);
}

Bytes psegFile(const Bytes& descriptor, const std::vector<Bytes>& body) {
    Bytes b = psegRecord(kPsegBeginSegment, {'S', 'E', 'G', '1', ' ', ' ', ' ', ' '});
    const Bytes image = psegRecord(kPsegBeginImage, {});
    b.insert(b.end(), image.begin(), image.end());
    b.insert(b.end(), descriptor.begin(), descriptor.end());
    for (const Bytes& r : body) b.insert(b.end(), r.begin(), r.end());
    const Bytes end = psegRecord(kPsegEndImage, {});
    b.insert(b.end(), end.begin(), end.end());
    return b;
}

}  // namespace stilltest
