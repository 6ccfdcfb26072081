// The kit's XBM reader: parses the text with every count checked, and wants
// every byte of every line before it gives a picture.
#ifndef OXMLIB2_PLATFORM_KIT_XBM_H
#define OXMLIB2_PLATFORM_KIT_XBM_H

#include "imagekit/kit_reader.h"

namespace oxm {
namespace kit {

// A refusal for anything but a whole X11 bitmap of a sane size. The picture is 1
// bit a pixel, 0 the white background and 1 the black foreground. Without
// `withPixels` only the size is read.
Failure readXbm(KitBytes& file, bool withPixels, KitPicture* picture);

}  // namespace kit
}  // namespace oxm

#endif
