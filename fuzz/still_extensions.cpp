#include "still_extensions.h"

#include <strings.h>

namespace oxmfuzz {

const char* const kStillExtensions[] = {"bmp", "gif", "pcx", "tif", "tga", "iff", "lbm", "vid", "pgm",
                                        "ppm", "kps", "iax", "xbm", "spr", "pse", "jpg"};
const size_t kStillExtensionCount = sizeof kStillExtensions / sizeof kStillExtensions[0];

const char* stillExtension(uint8_t pick) { return kStillExtensions[pick % kStillExtensionCount]; }

int stillExtensionPick(const char* extension) {
    for (size_t i = 0; i < kStillExtensionCount; ++i) {
        if (::strcasecmp(extension, kStillExtensions[i]) == 0) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace oxmfuzz
