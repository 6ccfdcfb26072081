/*
 * Converts between a clip's separate fields, held as UYVY lines or one-byte key lines, and whole
 * frames held as planar 4:2:2 or a single key plane. The two row converters do the byte work,
 * placing or taking every step-th row from firstRow. weaveVideo and splitVideo call them once per
 * field with step 2 and choose even or odd rows from field2OnTop; the key functions make the same
 * choice with plain row copies. A progressive placement sends field 1 alone through with step 1
 * and leaves field 2 unread.
 */
#include "field_weave.h"

#include <cstring>

namespace oxmtool {

// 4:2:2 keeps a full luma plane and two half-width chroma planes, so chroma adds exactly the luma
// size again: 720 x 486 gives 349,920 + 2 x 174,960 = 699,840 bytes.
size_t FieldPlacement::planarFrameBytes() const { return size_t{width} * frameLines() * 2; }
size_t FieldPlacement::keyFrameBytes() const { return size_t{width} * frameLines(); }

// Plane offsets use `height`, the rows of the whole picture, not `lines`, so a field can land in
// every other row of a frame: 243 lines with firstRow 1 and step 2 fill rows 1, 3, ... 485. Source
// lines are packed at width x 2 bytes each.
void uyvyToPlanarRows(const uint8_t* uyvy, uint32_t width, uint32_t lines, uint8_t* planar, uint32_t height,
                      uint32_t firstRow, uint32_t step) {
    const size_t half = width / 2;
    uint8_t* lumaPlane = planar;
    uint8_t* cbPlane = planar + size_t{width} * height;
    uint8_t* crPlane = cbPlane + half * height;
    for (uint32_t line = 0; line < lines; ++line) {
        const size_t row = firstRow + size_t{line} * step;
        const uint8_t* src = uyvy + size_t{line} * width * 2;
        uint8_t* luma = lumaPlane + row * width;
        uint8_t* cb = cbPlane + row * half;
        uint8_t* cr = crPlane + row * half;
        // Each UYVY pixel pair is four bytes in the order Cb, Y0, Cr, Y1; both pixels share the
        // one Cb and Cr sample.
        for (size_t pair = 0; pair < half; ++pair) {
            cb[pair] = src[4 * pair];
            luma[2 * pair] = src[4 * pair + 1];
            cr[pair] = src[4 * pair + 2];
            luma[2 * pair + 1] = src[4 * pair + 3];
        }
    }
}

void planarRowsToUyvy(const uint8_t* planar, uint32_t width, uint32_t height, uint32_t firstRow, uint32_t step,
                      uint32_t lines, uint8_t* uyvy) {
    const size_t half = width / 2;
    const uint8_t* lumaPlane = planar;
    const uint8_t* cbPlane = planar + size_t{width} * height;
    const uint8_t* crPlane = cbPlane + half * height;
    for (uint32_t line = 0; line < lines; ++line) {
        const size_t row = firstRow + size_t{line} * step;
        uint8_t* dst = uyvy + size_t{line} * width * 2;
        const uint8_t* luma = lumaPlane + row * width;
        const uint8_t* cb = cbPlane + row * half;
        const uint8_t* cr = crPlane + row * half;
        for (size_t pair = 0; pair < half; ++pair) {
            dst[4 * pair] = cb[pair];
            dst[4 * pair + 1] = luma[2 * pair];
            dst[4 * pair + 2] = cr[pair];
            dst[4 * pair + 3] = luma[2 * pair + 1];
        }
    }
}

void weaveVideo(const FieldPlacement& p, const uint8_t* field1, const uint8_t* field2, uint8_t* planar) {
    const uint32_t height = p.frameLines();
    if (!p.fielded) {
        uyvyToPlanarRows(field1, p.width, p.fieldLines, planar, height, 0, 1);
        return;
    }
    // With field 2 on top, field 1 takes the odd rows and field 2 the even rows from row 0;
    // otherwise the reverse. splitVideo makes the same choices, so a split undoes a weave.
    uyvyToPlanarRows(field1, p.width, p.fieldLines, planar, height, p.field2OnTop ? 1 : 0, 2);
    uyvyToPlanarRows(field2, p.width, p.fieldLines, planar, height, p.field2OnTop ? 0 : 1, 2);
}

void splitVideo(const FieldPlacement& p, const uint8_t* planar, uint8_t* field1, uint8_t* field2) {
    const uint32_t height = p.frameLines();
    if (!p.fielded) {
        planarRowsToUyvy(planar, p.width, height, 0, 1, p.fieldLines, field1);
        return;
    }
    planarRowsToUyvy(planar, p.width, height, p.field2OnTop ? 1 : 0, 2, p.fieldLines, field1);
    planarRowsToUyvy(planar, p.width, height, p.field2OnTop ? 0 : 1, 2, p.fieldLines, field2);
}

void weaveKey(const FieldPlacement& p, const uint8_t* key1, const uint8_t* key2, uint8_t* mono) {
    const uint32_t step = p.fielded ? 2 : 1;
    // row1 is the frame row of field 1's first line; field 2 takes the other parity, 1 - row1.
    const uint32_t row1 = p.fielded && p.field2OnTop ? 1 : 0;
    for (uint32_t line = 0; line < p.fieldLines; ++line) {
        std::memcpy(mono + (row1 + size_t{line} * step) * p.width, key1 + size_t{line} * p.width, p.width);
        if (p.fielded) {
            std::memcpy(mono + ((1 - row1) + size_t{line} * 2) * p.width, key2 + size_t{line} * p.width, p.width);
        }
    }
}

}  // namespace oxmtool

namespace oxmtool {

void splitKey(const FieldPlacement& p, const uint8_t* mono, uint8_t* key1, uint8_t* key2) {
    const uint32_t step = p.fielded ? 2 : 1;
    const uint32_t row1 = p.fielded && p.field2OnTop ? 1 : 0;
    for (uint32_t line = 0; line < p.fieldLines; ++line) {
        std::memcpy(key1 + size_t{line} * p.width, mono + (row1 + size_t{line} * step) * p.width, p.width);
        if (p.fielded) {
            std::memcpy(key2 + size_t{line} * p.width, mono + ((1 - row1) + size_t{line} * 2) * p.width, p.width);
        }
    }
}

}  // namespace oxmtool
