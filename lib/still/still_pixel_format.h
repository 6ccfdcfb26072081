// The forms in which a still holds its decoded picture between reads.
#ifndef OXMLIB2_STILL_PIXEL_FORMAT_H
#define OXMLIB2_STILL_PIXEL_FORMAT_H

#include <cstdint>

namespace oxm {

enum class StillPixelFormat : uint32_t {
    None = 0,        // nothing usable is held
    JpegYCbCr = 1,   // Y, Cb, Cr per pixel, top line first, no padding
    JpegGrey = 2,    // one luma byte per pixel, top line first, no padding
    Uyvy = 3,        // the finished picture, top line first
    Indexed1 = 4,    // palette indices as the kit lays them out: bottom line first,
    Indexed4 = 5,    //   lines padded to 4 bytes, leftmost pixel in the high bits
    Indexed8 = 6,
};

}  // namespace oxm

#endif
