// Turning each form a still holds into the clip's video layout: UYVY, top
// line first, width x 2 bytes a line, lines back to back. Callers have
// checked the sizes (even width, both sides within kMaxStillSide); nothing
// here allocates.
#ifndef OXMLIB2_STILL_CONVERT_H
#define OXMLIB2_STILL_CONVERT_H

#include <cstdint>

#include "image_kit.h"
#include "still/palette_row.h"
#include "still/still_pixel_format.h"

namespace oxm {

// Once, at load: the kit's 24-bit data (B, G, R, bottom line first, lines
// padded to 4 bytes) into a UYVY picture.
void convertKit24ToUyvy(const uint8_t* kitData, uint32_t width, uint32_t height, uint8_t* picture);

// Once, at load: the kit's 32-bit data (B, G, R, A) into a UYVY picture and
// a key plane holding each pixel's A byte, both top line first.
void convertKit32ToUyvy(const uint8_t* kitData, uint32_t width, uint32_t height, uint8_t* picture,
                        uint8_t* keyPlane);

// Once, at load: each palette colour as one UYVY pair of two equal pixels,
// bytes Cb, Y, Cr, Y in memory order.
void convertPaletteToUyvy(const kit::Rgb palette[kit::kPaletteEntries], uint32_t yuvPalette[kit::kPaletteEntries]);

// What the reads of an indexed picture look up, made once at load from the
// converted palette: for 8 bits the lookups of the palette rows
// (still/palette_row.h; the 256 KiB two-index table only for a picture with
// more pairs than it has entries and only when the portable row is the one
// chosen), for 4 bits the UYVY pair of every byte, for 1 bit the four pairs
// of every byte. A table that cannot be allocated is left out: the rows then
// take two look-ups a pair.
class PaletteReads {
public:
    void prepare(const uint32_t yuvPalette[kit::kPaletteEntries], uint32_t bits, uint64_t pairs);
    void deliver(uint32_t bits, const uint8_t* held, uint32_t width, uint32_t height, uint8_t* video) const;

private:
    PaletteLookups lookups;                               // 8 bits
    uint32_t bytePairs[kit::kPaletteEntries] = {};        // 4 bits: the byte's pair
    uint32_t byteQuads[kit::kPaletteEntries][4] = {};     // 1 bit: the byte's four pairs
};

// At each read: the held picture of form `format` into `video`.
void deliverPicture(StillPixelFormat format, const uint8_t* held, uint32_t width, uint32_t height,
                    const uint32_t yuvPalette[kit::kPaletteEntries], uint8_t* video);
void deliverPicture(StillPixelFormat format, const uint8_t* held, uint32_t width, uint32_t height,
                    const PaletteReads& palette, uint8_t* video);

// The bits per pixel of the kit's data a held form keeps; 0 for the others.
uint32_t indexedBits(StillPixelFormat format);

}  // namespace oxm

#endif
