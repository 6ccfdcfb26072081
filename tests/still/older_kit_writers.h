// Files of the kit's four older formats written byte by byte from their
// published layouts (IAX, KIPS with its palette file, YUV12C, PSEG), for the
// tests and the fuzz seeds, with nothing checked, so that broken files are as
// easy to make as good ones.
#ifndef OXMLIB2_TESTS_STILL_OLDER_KIT_WRITERS_H
#define OXMLIB2_TESTS_STILL_OLDER_KIT_WRITERS_H

#include <cstdint>
#include <vector>

namespace stilltest {

using Bytes = std::vector<uint8_t>;

// KIPS: the 32-byte header (DFIMAG00, height, width, 1, zeros) and the
// indices, top line first.
Bytes kipsFile(uint16_t width, uint16_t height, const Bytes& indices);
// The palette file: each entry's red, blue, green and a zero byte, as many
// entries as given (a whole palette has 256).
struct KipsColour {
    uint8_t red, green, blue;
};
Bytes kipsPaletteFile(const std::vector<KipsColour>& entries);

// YUV12C: the 16-byte header (YUV12C, two zeros, x, y, width, height) and
// the groups as given.
Bytes yuv12cFile(uint16_t width, uint16_t height, const Bytes& groups);
// One group's six bytes from its four lumas and its shared U and V (the
// lowest bit of each is dropped, as the format has no room for it).
Bytes yuv12cGroup(const uint8_t luma[4], int8_t u, int8_t v);

// PSEG: one record (0x5A, length, type, flags 0, a sequence number, data).
Bytes psegRecord(uint32_t type, const Bytes& data, uint16_t sequence = 0);
Bytes psegDescriptor(uint16_t width, uint16_t height, uint16_t cellWidth = 0, uint16_t cellHeight = 0);
Bytes psegCellPosition(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t fillWidth = 0xFFFF,
                       uint16_t fillHeight = 0xFFFF);
constexpr uint32_t kPsegBeginSegment = 0xD3A85F;
constexpr uint32_t kPsegBeginImage = 0xD3A87B;
constexpr uint32_t kPsegComment = 0xD3EEEE;
constexpr uint32_t kPsegOutputControl = 0xD3A77B;
constexpr uint32_t kPsegDescriptor = 0xD3A67B;
constexpr uint32_t kPsegCellPosition = 0xD3AC7B;
constexpr uint32_t kPsegRaster = 0xD3EE7B;
constexpr uint32_t kPsegEndImage = 0xD3A97B;
// A whole segment: begin segment, begin image, the descriptor, `body`, end.
Bytes psegFile(const Bytes& descriptor, const std::vector<Bytes>& body);

}  // namespace stilltest

#endif
