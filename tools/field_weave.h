// Fields of a clip (UYVY pictures, key planes) to whole planar frames as
// YUV4MPEG2 stores them, and back. A planar 4:2:2 frame is its luma plane
// (width x height), then Cb and Cr (width/2 x height each); a key frame is
// one plane of width x height bytes.
#ifndef OXM_TOOL_FIELD_WEAVE_H
#define OXM_TOOL_FIELD_WEAVE_H

#include <cstddef>
#include <cstdint>

namespace oxmtool {

// Where the fields of one frame go.
struct FieldPlacement {
    uint32_t width = 0;        // pixels, even
    uint32_t fieldLines = 0;   // lines of one field (the whole picture when not fielded)
    bool fielded = true;       // false: field 1 is the whole progressive picture
    bool field2OnTop = false;  // field 2 holds raster line 0

    uint32_t frameLines() const { return fielded ? 2 * fieldLines : fieldLines; }
    size_t planarFrameBytes() const;  // width x frameLines x 2
    size_t keyFrameBytes() const;     // width x frameLines
};

// Rows of `lines` UYVY lines into rows firstRow, firstRow + step, ... of a
// planar 4:2:2 picture of `height` rows, and back.
void uyvyToPlanarRows(const uint8_t* uyvy, uint32_t width, uint32_t lines, uint8_t* planar, uint32_t height,
                      uint32_t firstRow, uint32_t step);
void planarRowsToUyvy(const uint8_t* planar, uint32_t width, uint32_t height, uint32_t firstRow, uint32_t step,
                      uint32_t lines, uint8_t* uyvy);

// Both fields into one frame in their raster places (or the one picture of a
// progressive source); field2 may be null only when not fielded.
void weaveVideo(const FieldPlacement& p, const uint8_t* field1, const uint8_t* field2, uint8_t* planar);
void splitVideo(const FieldPlacement& p, const uint8_t* planar, uint8_t* field1, uint8_t* field2);
void weaveKey(const FieldPlacement& p, const uint8_t* key1, const uint8_t* key2, uint8_t* mono);
void splitKey(const FieldPlacement& p, const uint8_t* mono, uint8_t* key1, uint8_t* key2);

}  // namespace oxmtool

#endif
