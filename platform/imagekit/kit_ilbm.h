// The kit's reader of interleaved bitmaps (FORM ILBM, .iff and .lbm): it
// checks every chunk against the form and the file,
// every run against the line it fills, and wants every line the header
// promises before it gives a picture.
#ifndef OXMLIB2_PLATFORM_KIT_ILBM_H
#define OXMLIB2_PLATFORM_KIT_ILBM_H

#include "imagekit/kit_reader.h"

namespace oxm {
namespace kit {

// A refusal for anything but a whole, valid ILBM file of a sane size with 1 to
// 8 colour-mapped planes (given as 8 bits a pixel with the file's colour
// map) or 24 planes (given as 24-bit B, G, R). Without `withPixels` the body
// is located but not unpacked, and `picture->data` is left empty.
Failure readIlbm(KitBytes& file, bool withPixels, KitPicture* picture);

}  // namespace kit
}  // namespace oxm

#endif
