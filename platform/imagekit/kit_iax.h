// The kit's reader of IAX pictures: 8-bit grey pixels with no header, lines
// of 512 pixels top first, as many lines as the file holds whole.
#ifndef OXMLIB2_PLATFORM_KIT_IAX_H
#define OXMLIB2_PLATFORM_KIT_IAX_H

#include "imagekit/kit_reader.h"

namespace oxm {
namespace kit {

Failure readIaxHeader(KitBytes& file, KitPicture* picture);
Failure readIaxPixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t bytes);

}  // namespace kit
}  // namespace oxm

#endif
