#include "imagekit/kit_iax.h"

#include "base/still_limits.h"
#include "imagekit/kit_report.h"

namespace oxm {
namespace kit {
namespace {

// The width the kit takes when no option names one.
constexpr uint32_t kIaxWidth = 512;

}  // namespace

Failure readIaxHeader(KitBytes& file, KitPicture* picture) {
    const uint64_t bytes = file.size();
    if (bytes == 0 || bytes % kIaxWidth != 0) {
        return damaged("IAX: file length %llu is not a multiple of its width, %u",
                       static_cast<unsigned long long>(bytes), kIaxWidth);
    }
    const uint64_t height = bytes / kIaxWidth;
    if (!stillSizeIsSane(kIaxWidth, height)) {
        return unsupported("IAX: %llu lines pass the largest still, %u", static_cast<unsigned long long>(height),
                           kMaxStillSide);
    }
    picture->width = kIaxWidth;
    picture->height = static_cast<uint32_t>(height);
    picture->bitsPerPixel = 8;
    for (uint32_t i = 0; i < kPaletteEntries; ++i) {
        picture->palette[i] = Rgb{uint8_t(i), uint8_t(i), uint8_t(i)};
    }
    return Failure{};
}

Failure readIaxPixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t) {
    // Lines of 512 bytes need no padding: each goes straight to its place.
    for (uint32_t y = 0; y < picture->height; ++y) {
        const Failure copied = file.copyOut(uint64_t(y) * kIaxWidth, kIaxWidth, kitLineFromTop(data, *picture, y));
        if (!copied.ok()) return copied;
    }
    return Failure{};
}

}  // namespace kit
}  // namespace oxm
