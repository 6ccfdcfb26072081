// What a player needs to know of a clip's pictures and sound beyond the
// layout: the frame's size and field order, the rate as a ratio, the pixel
// aspect; and which raster lines each field holds, for weaving.
#ifndef OXMLIB2_CLIP_PLAYBACK_FORMAT_H
#define OXMLIB2_CLIP_PLAYBACK_FORMAT_H

#include <cstdint>

#include "OxmFile.h"
#include "base/failure.h"

namespace oxm {

// The order of a clip's fields from the lines of one field: 243-line fields
// (486-line frames) have field 2 on the top line; every other standard has
// field 1 there.
OXMLIB_FIELD_ORDER fieldOrderOfLines(uint32_t fieldLines);

// The frame row of field `field` (0 or 1) line `line` in a frame of that
// order; a progressive picture is one field of rows in order.
inline uint64_t rasterRow(OXMLIB_FIELD_ORDER order, uint32_t field, uint32_t line) {
    if (order == OXMLIB_FIELD_ORDER_PROGRESSIVE) return line;
    const uint32_t topField = order == OXMLIB_FIELD_ORDER_BOTTOM_FIRST ? 1u : 0u;
    return uint64_t{line} * 2 + (field == topField ? 0u : 1u);
}

// Why a format cannot be filled: none given, or one shorter than the
// structure this library fills.
Failure checkFormatArgument(const OxmClipFormat* format);

}  // namespace oxm

#endif
