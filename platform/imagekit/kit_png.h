// The kit's PNG reader, over libpng: grey, palette and colour pictures, with
// or without alpha, of 1 to 16 bits a sample, plain or interlaced. Alpha (or
// a transparency chunk) makes a 32-bit B, G, R, A picture whose alpha is the
// key; otherwise a palette picture comes as 8-bit indices, a grey one as
// 8-bit indices into a grey ramp and a colour one as 24 bits. 16-bit samples
// come down to 8 bits by rounding. libpng's warnings are no failures; its
// errors end the read as a failed one and never leave it otherwise.
#ifndef OXMLIB2_PLATFORM_KIT_PNG_H
#define OXMLIB2_PLATFORM_KIT_PNG_H

#include "imagekit/kit_reader.h"

namespace oxm {
namespace kit {

Failure readPngHeader(KitBytes& file, KitPicture* picture);
Failure readPngPixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t bytes);

}  // namespace kit
}  // namespace oxm

#endif
