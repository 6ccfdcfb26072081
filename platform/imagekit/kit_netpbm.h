// The kit's netpbm reader, for the Greymap and Pixmap rows alike: P1 to P6,
// plain and raw, comments in the header, maximum values up to 65535 (samples
// brought to 8 bits by rounding). Bitmaps come as 1 bit a pixel (0 white, 1
// black), greymaps as 8-bit indices into a grey ramp, pixmaps as 24 bits.
#ifndef OXMLIB2_PLATFORM_KIT_NETPBM_H
#define OXMLIB2_PLATFORM_KIT_NETPBM_H

#include "imagekit/kit_reader.h"

namespace oxm {
namespace kit {

Failure readNetpbmHeader(KitBytes& file, KitPicture* picture);
Failure readNetpbmPixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t bytes);

}  // namespace kit
}  // namespace oxm

#endif
