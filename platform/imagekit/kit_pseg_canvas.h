// The 1-bit picture a page segment's records compose. Raster data writes
// bytes; a cell position clears its fill area. Every fill lands on a picture
// that started white, so a fill need only clear what raster data has written
// since: the canvas keeps, for each line, the span of bytes written there
// and not yet cleared, and the set of lines holding such a span. A fill then
// costs the lines of its area that hold written bytes, and the bytes it
// clears, never its whole area: a file of many overlapping fills over a
// large picture costs no more than its raster data.
//
// The canvas counts that work (bytes written and cleared, written lines a
// fill visits) and refuses a step that would take the total past its limit,
// so that no file makes the reader work more than a small multiple of its
// own bytes and the picture's.
#ifndef OXMLIB2_PLATFORM_KIT_PSEG_CANVAS_H
#define OXMLIB2_PLATFORM_KIT_PSEG_CANVAS_H

#include <cstdint>
#include <set>
#include <vector>

namespace oxm {
namespace kit {

class PsegCanvas {
public:
    // `pixels` holds `lines` lines of `stride` bytes, bottom line first, all
    // zero, of which the first `lineBytes` bytes of each are the picture's.
    PsegCanvas(uint8_t* pixels, uint32_t lines, uint32_t lineBytes, uint64_t stride, uint64_t workLimit);

    // Writes `value` at byte `column` of line `line` (from the top); both
    // are inside the picture. False when the work limit is reached.
    bool write(uint32_t line, uint32_t column, uint8_t value);
    // Clears bytes [firstColumn, endColumn) of lines [firstLine, endLine),
    // clipped to the picture. False when the work limit is reached.
    bool clear(uint32_t firstLine, uint64_t endLine, uint32_t firstColumn, uint64_t endColumn);

    uint64_t work() const { return spent; }

private:
    bool charge(uint64_t units);
    uint8_t* lineFromTop(uint32_t line) const { return pixels + uint64_t(lines - 1 - line) * stride; }

    uint8_t* const pixels;
    const uint32_t lines;
    const uint32_t lineBytes;
    const uint64_t stride;
    const uint64_t limit;
    uint64_t spent = 0;
    // For each line, the bytes [from, to) written and perhaps not yet
    // cleared (from == to: the line is white).
    std::vector<uint16_t> writtenFrom;
    std::vector<uint16_t> writtenTo;
    std::set<uint32_t> writtenLines;
};

}  // namespace kit
}  // namespace oxm

#endif
