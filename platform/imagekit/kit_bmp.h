// The kit's BMP reader: every header size in use (12-byte OS/2 1.x, 16- and
// 64-byte OS/2 2.x, 40, 52, 56, 108 and 124 bytes), pictures stored bottom up
// or top down, 1-, 4- and 8-bit palettes (short ones too), 8- and 4-bit
// run-length coding with every escape held to the picture, 16- and 32-bit
// pixels through colour masks (16-bit pictures are handed over at 24 bits),
// 24-bit pixels, and 32-bit pixels whose alpha (the fourth byte, or the
// header's alpha mask) becomes the key. Embedded JPEG and PNG pictures and
// the other codings are refused; a colour profile is ignored.
#ifndef OXMLIB2_PLATFORM_KIT_BMP_H
#define OXMLIB2_PLATFORM_KIT_BMP_H

#include "imagekit/kit_reader.h"

namespace oxm {
namespace kit {

Failure readBmpHeader(KitBytes& file, KitPicture* picture);
Failure readBmpPixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t bytes);

}  // namespace kit
}  // namespace oxm

#endif
