// The kit's GIF reader, over giflib: the first picture of the file, plain or
// interlaced, through its local palette or else the global one, as 8-bit
// indices. Whatever giflib refuses fails in the header read.
#ifndef OXMLIB2_PLATFORM_KIT_GIF_H
#define OXMLIB2_PLATFORM_KIT_GIF_H

#include "imagekit/kit_reader.h"

namespace oxm {
namespace kit {

Failure readGifHeader(KitBytes& file, KitPicture* picture);
Failure readGifPixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t bytes);

}  // namespace kit
}  // namespace oxm

#endif
