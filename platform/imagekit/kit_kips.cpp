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

bool readKipsHeader(KitBytes& file, KitPicture* picture) {
    const uint8_t* header = file.range(0, kHeaderBytes);
    if (header == nullptr) {
        noteCause("KIPS: the file is shorter than the 32-byte header");
        return false;
    }
    if (std::memcmp(header, kSignature, sizeof kSignature) != 0) {
        noteCause("KIPS: the file does not start with the signature DFIMAG00");
        return false;
    }
    const uint32_t height = loadLe16(header + 8);
    const uint32_t width = loadLe16(header + 10);
    if (width == 0 || height == 0) {
        noteCause("KIPS: a picture of %u x %u has no pixels", width, height);
        return false;
    }
    if (!stillSizeIsSane(width, height)) {
        noteUnsupported("KIPS: %u x %u passes the largest still, %u on a side", width, height, kMaxStillSide);
        return false;
    }
    const uint64_t pixels = uint64_t(width) * height;
    if (file.size() - kHeaderBytes < pixels) {
        noteCause("KIPS: the file holds %llu bytes of pixels where the picture needs %llu",
                  static_cast<unsigned long long>(file.size() - kHeaderBytes), static_cast<unsigned long long>(pixels));
        return false;
    }
    picture->width = width;
    picture->height = height;
    picture->bitsPerPixel = 8;
    return true;
}

bool readKipsPalette(KitBytes& file, KitPicture*, Rgb palette[kPaletteEntries]) {
    Result opened;
    std::unique_ptr<Source> companion = file.source().companion("pal", &opened);
    if (!companion) {
        noteFailure(opened.code, opened.systemError, "KIPS: no palette file: %s", opened.reason);
        return false;
    }
    if (companion->size() < kPaletteBytes) {
        noteCause("KIPS: the palette file holds %llu bytes, fewer than the %llu of 256 entries",
                  static_cast<unsigned long long>(companion->size()), static_cast<unsigned long long>(kPaletteBytes));
        return false;
    }
    uint8_t entries[kPaletteBytes];
    const Result read = companion->readAt(0, entries, kPaletteBytes);
    if (!read.ok()) {
        noteFailure(read.code, read.systemError, "KIPS: the palette file: %s", read.reason);
        return false;
    }
    // Each entry is red, blue, green, unused: blue before green.
    for (uint32_t k = 0; k < kPaletteEntries; ++k) {
        const uint8_t* e = entries + k * kPaletteEntryBytes;
        palette[k] = Rgb{e[0], e[2], e[1]};
    }
    return true;
}

bool readKipsPixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t) {
    for (uint32_t y = 0; y < picture->height; ++y) {
        const uint64_t at = kHeaderBytes + uint64_t(y) * picture->width;
        if (!file.copyOut(at, picture->width, kitLineFromTop(data, *picture, y))) return false;
    }
    return true;
}

}  // namespace kit
}  // namespace oxm
