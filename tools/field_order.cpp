#include "field_order.h"

#include <cstring>

namespace oxmtool {

void moveRows(uint8_t* rows, uint32_t rowBytes, uint32_t lines, bool up) {
    if (lines < 3) return;  // no line of the same field to fill from
    const auto row = [&](uint32_t n) { return rows + size_t{n} * rowBytes; };
    if (up) {
        std::memmove(row(0), row(1), size_t{lines - 1} * rowBytes);
        std::memcpy(row(lines - 1), row(lines - 3), rowBytes);  // the old line lines-2, now at lines-3
    } else {
        std::memmove(row(1), row(0), size_t{lines - 1} * rowBytes);
        std::memcpy(row(0), row(2), rowBytes);  // the old line 1, now at 2
    }
}

void movePlanarFrame(uint8_t* planar, uint32_t width, uint32_t lines, bool up) {
    const size_t lumaBytes = size_t{width} * lines;
    moveRows(planar, width, lines, up);
    moveRows(planar + lumaBytes, width / 2, lines, up);
    moveRows(planar + lumaBytes + lumaBytes / 2, width / 2, lines, up);
}

}  // namespace oxmtool
