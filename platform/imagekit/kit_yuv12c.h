// The kit's reader of YUV12C frame-buffer grabs: a 16-byte header signed
// YUV12C with the width (a multiple of 4) and the height, then lines top
// first of 4-pixel groups in 6 bytes that share one U and one V, handed over
// as 24-bit B, G, R by the kit's "80 % saturation" conversion.
#ifndef OXMLIB2_PLATFORM_KIT_YUV12C_H
#define OXMLIB2_PLATFORM_KIT_YUV12C_H

#include "imagekit/kit_reader.h"

namespace oxm {
namespace kit {

Failure readYuv12cHeader(KitBytes& file, KitPicture* picture);
Failure readYuv12cPixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t bytes);

// One group's six bytes as its four lumas and its shared U and V, each an
// 8-bit value whose lowest bit is 0 (U and V two's complement).
struct Yuv12cGroup {
    uint8_t y[4];
    int8_t u;
    int8_t v;
};
Yuv12cGroup unpackYuv12cGroup(const uint8_t s[6]);

// The pixel of luma `y` with `u` and `v`, as B, G, R.
void yuv12cToBgr(uint8_t y, int8_t u, int8_t v, uint8_t bgr[3]);

}  // namespace kit
}  // namespace oxm

#endif
