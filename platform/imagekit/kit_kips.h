// The kit's reader of KIPS pictures: a 32-byte header signed DFIMAG00 with
// the height and the width, then 8-bit palette indices, lines top first, and
// the palette in a companion file of the same name with the extension "pal":
// 256 entries of 4 bytes, red, blue, green and one unused.
#ifndef OXMLIB2_PLATFORM_KIT_KIPS_H
#define OXMLIB2_PLATFORM_KIT_KIPS_H

#include "imagekit/kit_reader.h"

namespace oxm {
namespace kit {

Failure readKipsHeader(KitBytes& file, KitPicture* picture);
// The palette comes from the companion file.
Failure readKipsPalette(KitBytes& file, KitPicture* picture, Rgb palette[kPaletteEntries]);
Failure readKipsPixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t bytes);

}  // namespace kit
}  // namespace oxm

#endif
