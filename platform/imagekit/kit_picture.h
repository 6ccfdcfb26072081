// A picture decoded by one of the kit's own readers, already in the kit's
// layout, so that the header, palette and data reads only hand it over.
#ifndef OXMLIB2_PLATFORM_KIT_PICTURE_H
#define OXMLIB2_PLATFORM_KIT_PICTURE_H

#include <cstdint>
#include <vector>

#include "OxmFile.h"
#include "still/image_kit.h"

namespace oxm {
namespace kit {

struct KitPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;            // 1, 4, 8, 24 or 32
    Rgb palette[kPaletteEntries] = {};    // below 24 bits; unused entries stay zero
    // lineBytes(width, bitsPerPixel) x height bytes: bottom line first, lines
    // padded to 4 bytes with zeros, leftmost pixel in the high bits of a byte,
    // 24-bit pixels B, G, R, 32-bit pixels B, G, R, A. Empty after a read
    // without pixels.
    std::vector<uint8_t> data;
};

}  // namespace kit
}  // namespace oxm

#endif
