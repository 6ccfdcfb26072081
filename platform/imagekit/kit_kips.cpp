/*
 * Reads KIPS pictures. readKipsHeader takes the size from a fixed 32-byte header and sets 8 bits a
 * pixel. readKipsPalette takes 256 colours from a companion source asked for as "pal".
 * readKipsPixels copies each stored line after the header into the kit's buffer, top line first,
 * using the width and height the header read set.
 */
#include "imagekit/kit_kips.h"

#include "base/failure.h"
#include "imagekit/kit_fixed_header.h"
#include "imagekit/kit_report.h"

namespace oxm {
namespace kit {
namespace {

// A 32-byte header signed DFIMAG00, the height at byte 8 and the width at
// byte 10; then lines of one byte a pixel.
constexpr FixedHeader kHeader = {"KIPS", 32, "DFIMAG00", 10, 8, 1, 1};
constexpr uint64_t kPaletteEntryBytes = 4;
// 256 entries of 4 bytes each, 1024 bytes, must all be present in the companion.
constexpr uint64_t kPaletteBytes = kPaletteEntries * kPaletteEntryBytes;

}  // namespace

Failure readKipsHeader(KitBytes& file, KitPicture* picture) {
    const Failure read = readFixedHeader(file, kHeader, &picture->width, &picture->height);
    if (read.ok()) picture->bitsPerPixel = 8;
    return read;
}

Failure readKipsPalette(KitBytes& file, KitPicture*, Rgb palette[kPaletteEntries]) {
    Failure opened;
    std::unique_ptr<Source> companion = file.source().companion("pal", &opened);
    // The companion's own code and system error are kept, with the reader's prefix added.
    if (!companion) return makeFailure(opened.code, opened.systemError, "KIPS: no palette file: %s", opened.what);
    if (companion->size() < kPaletteBytes) {
        return damaged("KIPS: the palette file holds %llu bytes, fewer than the %llu of 256 entries",
                       static_cast<unsigned long long>(companion->size()),
                       static_cast<unsigned long long>(kPaletteBytes));
    }
    uint8_t entries[kPaletteBytes];
    const Failure read = companion->readAt(0, entries, kPaletteBytes);
    if (!read.ok()) return makeFailure(read.code, read.systemError, "KIPS: the palette file: %s", read.what);
    // Each entry is red, blue, green, unused: blue before green.
    for (uint32_t k = 0; k < kPaletteEntries; ++k) {
        const uint8_t* e = entries + k * kPaletteEntryBytes;
        // Rgb takes red, green, blue, so green comes from e[2].
        palette[k] = Rgb{e[0], e[2], e[1]};
    }
    return Failure{};
}

Failure readKipsPixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t) {
    const uint64_t line = storedLineBytes(kHeader, picture->width);
    for (uint32_t y = 0; y < picture->height; ++y) {
        // Line y starts at 32 + y * line. line is 64-bit, so the product does not wrap at 32 bits.
        const Failure copied = file.copyOut(kHeader.bytes + y * line, line, kitLineFromTop(data, *picture, y));
        if (!copied.ok()) return copied;
    }
    return Failure{};
}

}  // namespace kit
}  // namespace oxm
