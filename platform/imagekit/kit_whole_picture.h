// Rows for readers that decode a whole picture into the record at once (a
// read function taking whether to decode the pixels): the header read runs
// it without pixels, the pixel read with them over the same held bytes, and
// the two must agree on the picture's size and depth.
#ifndef OXMLIB2_PLATFORM_KIT_WHOLE_PICTURE_H
#define OXMLIB2_PLATFORM_KIT_WHOLE_PICTURE_H

#include <utility>

#include "imagekit/kit_reader.h"
#include "imagekit/kit_report.h"

namespace oxm {
namespace kit {

using WholeRead = Failure (*)(KitBytes& file, bool withPixels, KitPicture* picture);

template <WholeRead Read>
Failure wholeHeader(KitBytes& file, KitPicture* picture) {
    return Read(file, false, picture);
}

template <WholeRead Read>
Failure wholePixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t bytes) {
    // A buffer too small for the picture the header read found is refused
    // before the picture is decoded, not after.
    if (!fitsBuffer(*picture, bytes, "").ok()) return unexplained();
    KitPicture full;
    const Failure read = Read(file, true, &full);
    if (!read.ok()) return read;
    if (full.width != picture->width || full.height != picture->height ||
        full.bitsPerPixel != picture->bitsPerPixel) {
        return unexplained();
    }
    return pixelsFromRecord(full, data, bytes);
}

}  // namespace kit
}  // namespace oxm

#endif
