// The kit's own XBM reader. FreeImage's reader loops for ever on a file cut
// short, so XBM never reaches it: this one parses the text with every count
// checked, and wants every byte of every line before it gives a picture.
#ifndef OXMLIB2_PLATFORM_KIT_XBM_H
#define OXMLIB2_PLATFORM_KIT_XBM_H

#include <cstdint>
#include <vector>

#include "OxmFile.h"

namespace oxm {
namespace kit {

struct XbmImage {
    uint32_t width = 0;
    uint32_t height = 0;
    // In the kit's layout: 1 bit a pixel, bottom line first, leftmost pixel
    // in bit 7, lines padded to 4 bytes; 1 is the foreground (black).
    std::vector<uint8_t> data;
};

// False for anything but a whole X11 bitmap of a sane size. Without
// `withPixels` only the size is read.
bool readXbm(OxmHandle file, bool withPixels, XbmImage* image);

}  // namespace kit
}  // namespace oxm

#endif
