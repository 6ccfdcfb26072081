// Pictures whose fields come in the other order than a clip's: the picture
// moves one line, so that the field first in time lands on the lines a clip
// gives its first field. The line that comes free is a copy of the nearest
// line of its own field, the line pushed out is lost (as FFmpeg's
// fieldorder filter does it).
#ifndef OXM_TOOL_FIELD_ORDER_H
#define OXM_TOOL_FIELD_ORDER_H

#include <cstdint>

namespace oxmtool {

// `lines` rows of `rowBytes` each, moved one line up (`up`) or down, in place.
void moveRows(uint8_t* rows, uint32_t rowBytes, uint32_t lines, bool up);

// A planar 4:2:2 frame (Y, then Cb and Cr of half width) moved as a whole.
void movePlanarFrame(uint8_t* planar, uint32_t width, uint32_t lines, bool up);

}  // namespace oxmtool

#endif
