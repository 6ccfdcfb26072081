// The kit's reader of RISC OS sprite files: the first sprite of the file, in
// an old screen mode or a new-format mode word, at 1, 2, 4 or 8 bits a pixel
// (as 8-bit indices, through the sprite's palette or the desktop's default
// one) or at 16 or 32 bits a pixel (as 24-bit B, G, R). A transparency mask
// is not used; the picture is delivered whole.
#ifndef OXMLIB2_PLATFORM_KIT_SPRITE_H
#define OXMLIB2_PLATFORM_KIT_SPRITE_H

#include "imagekit/kit_reader.h"

namespace oxm {
namespace kit {

Failure readSpriteHeader(KitBytes& file, KitPicture* picture);
Failure readSpritePixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t bytes);

}  // namespace kit
}  // namespace oxm

#endif
