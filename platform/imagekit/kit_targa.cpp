#include "imagekit/kit_targa.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "base/byte_order.h"
#include "base/checked_size.h"
#include "imagekit/kit_report.h"
#include "image_kit.h"
#include "base/still_limits.h"

namespace oxm {
namespace kit {
namespace {

constexpr uint32_t kHeaderBytes = 18;

enum : uint8_t {
    kMapped = 1,
    kTrueColour = 2,
    kGrey = 3,
    kRunLength = 8,  // added to one of the three above
};

// Descriptor bits: where the first stored pixel sits, and the old interleave
// field, which no current writer sets and which this reader does not undo.
constexpr uint8_t kRightToLeft = 0x10;
constexpr uint8_t kTopToBottom = 0x20;
constexpr uint8_t kInterleave = 0xC0;

struct TargaHeader {
    uint8_t idLength = 0;
    uint8_t mapType = 0;
    uint8_t imageType = 0;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 0;
    uint8_t descriptor = 0;
};

TargaHeader headerOf(const uint8_t b[kHeaderBytes]) {
    TargaHeader h;
    h.idLength = b[0];
    h.mapType = b[1];
    h.imageType = b[2];
    h.mapFirst = loadLe16(b + 3);
    h.mapLength = loadLe16(b + 5);
    h.mapEntryBits = b[7];
    h.width = loadLe16(b + 12);
    h.height = loadLe16(b + 14);
    h.depth = b[16];
    h.descriptor = b[17];
    return h;
}

uint8_t kindOf(const TargaHeader& h) { return static_cast<uint8_t>(h.imageType & ~kRunLength); }
bool isRunLength(const TargaHeader& h) { return (h.imageType & kRunLength) != 0; }
uint32_t mapEntryBytes(const TargaHeader& h) { return (h.mapEntryBits + 7u) / 8u; }
uint64_t mapBytes(const TargaHeader& h) {
    return h.mapType == 1 ? uint64_t(h.mapLength) * mapEntryBytes(h) : 0;
}

// Whether the header describes a picture this reader delivers whole.
bool headerIsReadable(const TargaHeader& h) {
    const uint8_t kind = kindOf(h);
    if (h.imageType != kind && h.imageType != (kind | kRunLength)) return false;
    if (h.mapType > 1 || (h.descriptor & kInterleave) != 0 || !stillSizeIsSane(h.width, h.height)) return false;
    const bool mapSized = h.mapEntryBits == 15 || h.mapEntryBits == 16 || h.mapEntryBits == 24 ||
                          h.mapEntryBits == 32;
    if (h.mapType == 1 && h.mapLength > 0 && !mapSized) return false;
    switch (kind) {
        case kMapped:
            // Indices are 8 bits, so the map must fit the kit's palette.
            return h.mapType == 1 && h.depth == 8 && h.mapLength > 0 &&
                   (h.mapEntryBits == 24 || h.mapEntryBits == 32) &&
                   uint32_t(h.mapFirst) + h.mapLength <= kPaletteEntries;
        case kTrueColour:
            return h.depth == 24 || h.depth == 32;
        case kGrey:
            return h.depth == 8;
        default:
            return false;
    }
}

// Fills the palette from the stored map (B, G, R and perhaps A an entry), or
// with a grey ramp for a grey picture. A map before true-colour pixels is
// skipped unread and gives no palette.
void fillPalette(const TargaHeader& h, const std::vector<uint8_t>& map, Rgb palette[kPaletteEntries]) {
    for (uint32_t i = 0; i < kPaletteEntries; ++i) palette[i] = Rgb{0, 0, 0};
    if (kindOf(h) == kGrey) {
        for (uint32_t i = 0; i < kPaletteEntries; ++i) {
            const uint8_t v = static_cast<uint8_t>(i);
            palette[i] = Rgb{v, v, v};
        }
        return;
    }
    if (kindOf(h) != kMapped) return;
    const uint32_t step = mapEntryBytes(h);
    for (uint32_t i = 0; i < h.mapLength; ++i) {
        const uint8_t* e = map.data() + uint64_t(i) * step;
        palette[h.mapFirst + i] = Rgb{e[2], e[1], e[0]};
    }
}

// Undoes the run-length coding of `coded` into `pixels` (exactly its size).
// A packet may cross lines but not run past the last pixel.
bool expandRuns(const std::vector<uint8_t>& coded, uint32_t pixelBytes, std::vector<uint8_t>* pixels) {
    const size_t total = pixels->size();
    size_t in = 0, out = 0;
    while (out < total) {
        if (in >= coded.size()) return false;
        const uint8_t packet = coded[in++];
        const size_t count = (packet & 0x7Fu) + 1u;
        const size_t bytes = count * pixelBytes;
        if (bytes > total - out) return false;
        if ((packet & 0x80u) != 0) {
            if (coded.size() - in < pixelBytes) return false;
            for (size_t k = 0; k < count; ++k) std::memcpy(pixels->data() + out + k * pixelBytes, &coded[in], pixelBytes);
            in += pixelBytes;
        } else {
            if (coded.size() - in < bytes) return false;
            std::memcpy(pixels->data() + out, &coded[in], bytes);
            in += bytes;
        }
        out += bytes;
    }
    return true;
}

// Every index must name an entry the map defines.
bool indicesInMap(const TargaHeader& h, const std::vector<uint8_t>& pixels) {
    for (uint8_t v : pixels) {
        if (v < h.mapFirst || v >= uint32_t(h.mapFirst) + h.mapLength) return false;
    }
    return true;
}

// Lays the stored lines out bottom line first, leftmost pixel first, each
// padded to 4 bytes with zeros. The kit's byte order within a pixel is the
// stored one.
void placeLines(const TargaHeader& h, const std::vector<uint8_t>& pixels, std::vector<uint8_t>* data) {
    const uint32_t pixelBytes = h.depth / 8u;
    const size_t storedLine = size_t(h.width) * pixelBytes;
    const size_t kitLine = static_cast<size_t>(lineBytes(h.width, h.depth));
    const bool topFirst = (h.descriptor & kTopToBottom) != 0;
    const bool mirrored = (h.descriptor & kRightToLeft) != 0;
    for (uint32_t row = 0; row < h.height; ++row) {
        const uint8_t* from = pixels.data() + row * storedLine;
        uint8_t* to = data->data() + (topFirst ? h.height - 1u - row : row) * kitLine;
        if (!mirrored) {
            std::memcpy(to, from, storedLine);
            continue;
        }
        for (uint32_t x = 0; x < h.width; ++x) {
            std::memcpy(to + size_t(x) * pixelBytes, from + size_t(h.width - 1u - x) * pixelBytes, pixelBytes);
        }
    }
}

// `bytes` at `position` into `out`, all of them or why not.
Failure readAt(KitBytes& file, uint64_t position, uint64_t bytes, std::vector<uint8_t>* out) {
    const uint8_t* at = nullptr;
    const Failure held = file.range(position, bytes, &at);
    if (held.ok()) out->assign(at, at + bytes);
    return held;
}

// A refusal that names no cause, or a step's failure; readTarga names the
// cause.
Failure readTargaPicture(KitBytes& file, bool withPixels, KitPicture* picture) {
    const uint8_t* head = nullptr;
    const Failure held = file.range(0, kHeaderBytes, &head);
    if (!held.ok()) return held;
    const uint64_t fileBytes = file.size();
    const TargaHeader h = headerOf(head);
    if (!headerIsReadable(h)) return unexplained();

    // The identification field is skipped; the map follows it, the data the map.
    const uint64_t mapStart = kHeaderBytes + uint64_t(h.idLength);
    const uint64_t dataStart = mapStart + mapBytes(h);
    const uint32_t pixelBytes = h.depth / 8u;
    uint64_t pixelCount = 0, plainBytes = 0;
    if (!checkedMultiply(h.width, h.height, &pixelCount) || !checkedMultiply(pixelCount, pixelBytes, &plainBytes) ||
        dataStart > fileBytes) {
        return unexplained();
    }
    // A packet covers at most 128 pixels, so a coded picture takes at least
    // this much; a file shorter than that is refused before anything is
    // allocated for its pixels.
    const uint64_t dataRoom = fileBytes - dataStart;
    const uint64_t shortestCoded = (pixelCount + 127u) / 128u * (pixelBytes + 1u);
    if (dataRoom < (isRunLength(h) ? shortestCoded : plainBytes)) return unexplained();

    std::vector<uint8_t> map;
    if (kindOf(h) == kMapped) {
        const Failure mapRead = readAt(file, mapStart, mapBytes(h), &map);
        if (!mapRead.ok()) return mapRead;
    }

    picture->width = h.width;
    picture->height = h.height;
    picture->bitsPerPixel = h.depth;
    fillPalette(h, map, picture->palette);
    picture->data.clear();
    if (!withPixels) return Failure{};

    // One raw packet a pixel is the longest a coded picture can be; anything
    // after that (or after the plain data) belongs to trailing records.
    uint64_t codedLimit = 0;
    if (!checkedMultiply(pixelCount, pixelBytes + 1u, &codedLimit)) return unexplained();
    const uint64_t wanted = isRunLength(h) ? (dataRoom < codedLimit ? dataRoom : codedLimit) : plainBytes;
    std::vector<uint8_t> stored;
    const Failure dataRead = readAt(file, dataStart, wanted, &stored);
    if (!dataRead.ok()) return dataRead;
    if (isRunLength(h)) {
        std::vector<uint8_t> pixels(static_cast<size_t>(plainBytes));
        if (!expandRuns(stored, pixelBytes, &pixels)) return unexplained();
        stored.swap(pixels);
    }
    if (kindOf(h) == kMapped && !indicesInMap(h, stored)) return unexplained();

    uint64_t kitBytes = 0;
    if (!checkedMultiply(lineBytes(h.width, h.depth), h.height, &kitBytes)) return unexplained();
    picture->data.assign(static_cast<size_t>(kitBytes), 0);
    placeLines(h, stored, &picture->data);
    return Failure{};
}

}  // namespace

Failure readTarga(KitBytes& file, bool withPixels, KitPicture* picture) {
    Failure read = unexplained();
    try {
        read = readTargaPicture(file, withPixels, picture);
        if (read.ok()) return read;
    } catch (const std::bad_alloc&) {
    }
    // Never a half-filled picture.
    picture->data.clear();
    const Failure refused =
        damaged("Targa: the header, the colour map or the pixel data is not that of a picture this reader takes");
    return reported(read, refused);
}

}  // namespace kit
}  // namespace oxm
