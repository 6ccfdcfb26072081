// What the kit's readers share: the palette found by a header read, and a
// whole decoded picture handed over from the record.
#include "imagekit/kit_reader.h"

#include <cstring>

#include "base/checked_size.h"
#include "imagekit/kit_report.h"

namespace oxm {
namespace kit {

Failure paletteFromHeader(KitBytes&, KitPicture* picture, Rgb palette[kPaletteEntries]) {
    if (picture->bitsPerPixel >= 24) return unexplained();  // colours, not indices
    std::memcpy(palette, picture->palette, sizeof(Rgb) * kPaletteEntries);
    return Failure{};
}

Failure fitsBuffer(const KitPicture& picture, uint64_t bytes, const char* format) {
    uint64_t total = 0;
    if (!checkedMultiply(lineBytes(picture.width, picture.bitsPerPixel), picture.height, &total) || total > bytes) {
        return damaged("%s: the picture does not fit the buffer given for it", format);
    }
    return Failure{};
}

Failure pixelsFromRecord(const KitPicture& picture, uint8_t* data, uint64_t bytes) {
    if (picture.data.size() > bytes) return unexplained();
    std::memcpy(data, picture.data.data(), picture.data.size());
    return Failure{};
}

}  // namespace kit
}  // namespace oxm
