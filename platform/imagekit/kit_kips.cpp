#include "imagekit/kit_kips.h"

#include <cstring>

#include "base/byte_order.h"
#include "base/still_limits.h"
#include "imagekit/kit_report.h"

namespace oxm {
namespace kit {
namespace {

constexpr uint64_t kHeaderBytes = 32;
constexpr char kSignature[8] = {'D', 'F', 'I', 'M', 'A', 'G', '0', '0'};
constexpr uint64_t kPaletteEntryBytes = 4;
constexpr uint64_t kPaletteBytes = kPaletteEntries * kPaletteEntryBytes;

}  // namespace

Result readKipsHeader(KitBytes& file, KitPicture* picture) {
    const uint8_t* header = nullptr;
    const Result held = file.range(0, kHeaderBytes, &header);
    if (!held.ok()) return reported(held, damaged("KIPS: the file is shorter than the 32-byte header"));
    if (std::memcmp(header, kSignature, sizeof kSignature) != 0) {
        return damaged("KIPS: the file does not start with the signature DFIMAG00");
    }
    const uint32_t height = loadLe16(header + 8);
    const uint32_t width = loadLe16(header + 10);
    if (width == 0 || height == 0) return damaged("KIPS: a picture of %u x %u has no pixels", width, height);
    if (!stillSizeIsSane(width, height)) {
        return unsupported("KIPS: %u x %u passes the largest still, %u on a side", width, height, kMaxStillSide);
    }
    const uint64_t pixels = uint64_t(width) * height;
    if (file.size() - kHeaderBytes < pixels) {
        return damaged("KIPS: the file holds %llu bytes of pixels where the picture needs %llu",
                       static_cast<unsigned long long>(file.size() - kHeaderBytes),
                       static_cast<unsigned long long>(pixels));
    }
    picture->width = width;
    picture->height = height;
    picture->bitsPerPixel = 8;
    return Result{};
}

Result readKipsPalette(KitBytes& file, KitPicture*, Rgb palette[kPaletteEntries]) {
    Result opened;
    std::unique_ptr<Source> companion = file.source().companion("pal", &opened);
    if (!companion) return failure(opened.code, opened.systemError, "KIPS: no palette file: %s", opened.reason);
    if (companion->size() < kPaletteBytes) {
        return damaged("KIPS: the palette file holds %llu bytes, fewer than the %llu of 256 entries",
                       static_cast<unsigned long long>(companion->size()),
                       static_cast<unsigned long long>(kPaletteBytes));
    }
    uint8_t entries[kPaletteBytes];
    const Result read = companion->readAt(0, entries, kPaletteBytes);
    if (!read.ok()) return failure(read.code, read.systemError, "KIPS: the palette file: %s", read.reason);
    // Each entry is red, blue, green, unused: blue before green.
    for (uint32_t k = 0; k < kPaletteEntries; ++k) {
        const uint8_t* e = entries + k * kPaletteEntryBytes;
        palette[k] = Rgb{e[0], e[2], e[1]};
    }
    return Result{};
}

Result readKipsPixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t) {
    for (uint32_t y = 0; y < picture->height; ++y) {
        const uint64_t at = kHeaderBytes + uint64_t(y) * picture->width;
        const Result copied = file.copyOut(at, picture->width, kitLineFromTop(data, *picture, y));
        if (!copied.ok()) return copied;
    }
    return Result{};
}

}  // namespace kit
}  // namespace oxm
