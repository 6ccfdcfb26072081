/*
 * Reads an ILBM picture held whole in memory. readLayout walks the form's chunks into a Layout:
 * the header, the colour map, the camera mode and where the body lies. readIlbm then checks that
 * the body can hold the lines the header declares. When pixels are wanted, unpackLine takes each
 * stored line from the body in turn, all calls sharing one running offset, and chunkyLine turns
 * that line's planes into kit pixels, written bottom line first. Pictures of 1 to 8 planes become
 * 8-bit colour-map indices, and 24-plane pictures become 24-bit pixels.
 */
#include "imagekit/kit_ilbm.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/checked_size.h"
#include "imagekit/kit_report.h"
#include "image_kit.h"
#include "base/still_limits.h"

namespace oxm {
namespace kit {
namespace {

// No plane count between 9 and 23 is taken; exactly 24 planes means 8 planes each of red, green
// and blue.
constexpr uint32_t kMaxPlanes = 24;
// The widest line a sane picture can store: every plane and a mask plane.
constexpr uint64_t kMaxStoredLine = uint64_t(kMaxPlanes + 1) * (kMaxStillSide / 8);
// Packing can add one count byte to every 128 bytes; the rest is room for
// the form's other chunks.
constexpr uint64_t kMaxIlbmFile =
    (kMaxStoredLine + (kMaxStoredLine + 127) / 128) * kMaxStillSide + (uint64_t(16) << 20);

// Camera modes whose pixels are not plain colour-map indices.
constexpr uint32_t kExtraHalfBrite = 0x80;
constexpr uint32_t kHoldAndModify = 0x800;

// Only kMaskPlane adds a stored row to each line; the other two modes leave the line as the colour
// planes alone.
enum : uint8_t { kMaskNone = 0, kMaskPlane = 1, kMaskTransparentColour = 2 };
// readHeaderChunk refuses any other compression value.
enum : uint8_t { kStored = 0, kByteRun1 = 1 };

// Only the BMHD fields this reader uses; the rest of that chunk is skipped.
struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t planes = 0;
    uint8_t masking = 0;
    uint8_t compression = 0;
};

// Set by readLayout. body points into the held file bytes, and bodyBytes is the chunk's own size,
// which readIlbm still checks against the header.
struct Layout {
    Header header;
    bool hasHeader = false;
    uint32_t cameraMode = 0;
    uint32_t colours = 0;
    // Entries past colours stay zero and are copied into the picture as they are.
    Rgb palette[kPaletteEntries] = {};
    const uint8_t* body = nullptr;
    uint64_t bodyBytes = 0;
};

// BMHD fields are big-endian: width at 0, height at 2, planes at 8, masking at 9 and compression
// at 10, in a chunk of at least 20 bytes.
bool readHeaderChunk(const uint8_t* p, uint64_t bytes, Header* header) {
    if (bytes < 20) return false;
    header->width = loadBe16(p);
    header->height = loadBe16(p + 2);
    header->planes = p[8];
    header->masking = p[9];
    header->compression = p[10];
    return stillSizeIsSane(header->width, header->height) &&
           ((header->planes >= 1 && header->planes <= 8) || header->planes == kMaxPlanes) &&
           header->masking <= kMaskTransparentColour &&
           (header->compression == kStored || header->compression == kByteRun1);
}

// Walks the chunks of the form; each must lie inside it, and the ones the
// picture needs may appear once.
bool readLayout(const uint8_t* bytes, uint64_t fileSize, Layout* layout) {
    if (fileSize < 12 || std::memcmp(bytes, "FORM", 4) != 0 || std::memcmp(bytes + 8, "ILBM", 4) != 0) {
        return false;
    }
    // The FORM size counts from byte 8, so the form ends 8 bytes past it. It must cover its own
    // "ILBM" type and stay within the file.
    const uint64_t formEnd = 8 + uint64_t(loadBe32(bytes + 4));
    if (formEnd < 12 || formEnd > fileSize) return false;
    bool hasColours = false, hasCamera = false;
    uint64_t at = 12;
    while (at < formEnd) {
        // Each chunk's 8-byte id and size must fit inside the form.
        if (formEnd - at < 8) return false;
        const uint8_t* id = bytes + at;
        const uint64_t size = loadBe32(bytes + at + 4);
        const uint8_t* data = bytes + at + 8;
        // The test is written as a subtraction so that a size near 2^32 cannot overflow at + 8 +
        // size.
        if (size > formEnd - at - 8) return false;
        if (std::memcmp(id, "BMHD", 4) == 0) {
            if (layout->hasHeader || !readHeaderChunk(data, size, &layout->header)) return false;
            layout->hasHeader = true;
        } else if (std::memcmp(id, "CMAP", 4) == 0) {
            if (hasColours) return false;
            hasColours = true;
            // A trailing partial entry is dropped, and only the first 256 entries are kept; a
            // 770-byte CMAP gives 256 colours.
            layout->colours = static_cast<uint32_t>(size / 3 < kPaletteEntries ? size / 3 : kPaletteEntries);
            for (uint32_t i = 0; i < layout->colours; ++i) {
                layout->palette[i] = Rgb{data[3 * i], data[3 * i + 1], data[3 * i + 2]};
            }
        } else if (std::memcmp(id, "CAMG", 4) == 0) {
            if (hasCamera || size < 4) return false;
            hasCamera = true;
            layout->cameraMode = loadBe32(data);
        } else if (std::memcmp(id, "BODY", 4) == 0) {
            // The body is judged against the header, so a BODY that comes before its BMHD is
            // refused.
            if (layout->body != nullptr || !layout->hasHeader) return false;
            layout->body = data;
            layout->bodyBytes = size;
        }
        // An odd chunk is followed by a pad byte, which a form may leave off
        // only at its very end.
        at += 8 + size + (size & 1);
    }
    // Extra-half-brite and hold-and-modify pixels are not plain indices, so they are refused. A
    // colour-mapped picture must also have a CMAP.
    return layout->hasHeader && layout->body != nullptr && (layout->cameraMode & (kExtraHalfBrite | kHoldAndModify)) == 0 &&
           (layout->header.planes == kMaxPlanes || layout->colours > 0);
}

// One stored line (every plane's row, then the mask's) from the body at
// `*at`; false where the body ends first or a run would spill past the line.
bool unpackLine(const Layout& layout, uint64_t* at, uint8_t* line, uint64_t lineBytes) {
    // `*at` is an offset into the body. It carries over from one line to the next, so lines must
    // be read in order, and it never passes end.
    const uint8_t* in = layout.body;
    const uint64_t end = layout.bodyBytes;
    if (layout.header.compression == kStored) {
        if (end - *at < lineBytes) return false;
        std::memcpy(line, in + *at, static_cast<size_t>(lineBytes));
        *at += lineBytes;
        return true;
    }
    uint64_t filled = 0;
    while (filled < lineBytes) {
        if (*at >= end) return false;
        // ByteRun1 counts work like this: 0 to 127 copies the next count+1 bytes, -1 to -127
        // repeats the next byte 1-count times (so -3 gives 4 copies), and -128 does nothing.
        const int8_t count = static_cast<int8_t>(in[(*at)++]);
        if (count >= 0) {
            const uint64_t run = uint64_t(count) + 1;
            if (run > lineBytes - filled || run > end - *at) return false;
            std::memcpy(line + filled, in + *at, static_cast<size_t>(run));
            *at += run;
            filled += run;
        } else if (count != -128) {
            const uint64_t run = uint64_t(1 - count);
            if (run > lineBytes - filled || *at >= end) return false;
            std::memset(line + filled, in[(*at)++], static_cast<size_t>(run));
            filled += run;
        }
    }
    return true;
}

// Turns one stored line of planes into pixels of the kit's layout: a
// colour-map index a byte, or B, G, R from planes 0-7 red, 8-15 green and
// 16-23 blue.
void chunkyLine(const Header& header, const uint8_t* planar, uint32_t planeRow, uint32_t* values, uint8_t* out) {
    // values is reused for every line, so it is cleared first. Plane p then sets bit p of each
    // pixel.
    std::memset(values, 0, header.width * sizeof(uint32_t));
    for (uint32_t p = 0; p < header.planes; ++p) {
        const uint8_t* row = planar + uint64_t(p) * planeRow;
        for (uint32_t x = 0; x < header.width; ++x) {
            // Plane rows run most significant bit first. For example, pixel 10 is in byte 1 at bit
            // 7-2 = 5.
            values[x] |= ((uint32_t(row[x >> 3]) >> (7u - (x & 7u))) & 1u) << p;
        }
    }
    if (header.planes == kMaxPlanes) {
        for (uint32_t x = 0; x < header.width; ++x) {
            // Bits 16-23 come first, then 8-15, then planes 0-7 last.
            out[3 * x] = static_cast<uint8_t>(values[x] >> 16);
            out[3 * x + 1] = static_cast<uint8_t>(values[x] >> 8);
            out[3 * x + 2] = static_cast<uint8_t>(values[x]);
        }
    } else {
        for (uint32_t x = 0; x < header.width; ++x) out[x] = static_cast<uint8_t>(values[x]);
    }
}

}  // namespace

Failure readIlbm(KitBytes& file, bool withPixels, KitPicture* picture) {
    Layout layout;
    const uint8_t* bytes = nullptr;
    const Failure held = file.whole(kMaxIlbmFile, &bytes);
    if (!held.ok()) {
        const Failure refused =
            damaged("ILBM: the file cannot be read whole or is larger than any picture it can hold");
        return reported(held, refused);
    }
    if (!readLayout(bytes, file.size(), &layout)) {
        return damaged("ILBM: the form, its header or its chunks are not those of a picture this reader takes");
    }
    const Header& header = layout.header;
    // Each plane row is rounded up to whole 16-bit words: a width of 100 gives (115/16)*2 = 14
    // bytes.
    const uint32_t planeRow = (header.width + 15) / 16 * 2;
    // A mask plane adds one more row; for example, 5 planes at width 100 make 6 rows, or 84 bytes
    // a line.
    const uint32_t storedPlanes = header.planes + (header.masking == kMaskPlane ? 1 : 0);
    uint64_t storedLine = 0, storedBody = 0;
    if (!checkedMultiply(planeRow, storedPlanes, &storedLine) || !checkedMultiply(storedLine, header.height, &storedBody) ||
        (header.compression == kStored && layout.bodyBytes < storedBody) || layout.bodyBytes == 0 ||
        layout.bodyBytes * 64 < storedBody) {
        return damaged("ILBM: the body cannot hold the lines the header declares");
    }
    const uint32_t bits = header.planes == kMaxPlanes ? 24 : 8;
    const uint64_t kitLine = lineBytes(header.width, bits);
    std::vector<uint8_t> data;
    if (withPixels) {
        std::vector<uint8_t> planar;
        std::vector<uint32_t> values;
        try {
            // An allocation failure becomes unexplained() instead of an exception.
            data.assign(static_cast<size_t>(kitLine * header.height), 0);
            planar.resize(static_cast<size_t>(storedLine));
            values.resize(header.width);
        } catch (const std::bad_alloc&) {
            return unexplained();
        }
        uint64_t at = 0;
        for (uint32_t y = 0; y < header.height; ++y) {
            // If the body ends early or a run spills past a line, the whole read fails and the
            // picture is left unchanged.
            if (!unpackLine(layout, &at, planar.data(), storedLine)) return unexplained();
            // Stored top line first; the kit keeps the bottom line first.
            chunkyLine(header, planar.data(), planeRow, values.data(), data.data() + (header.height - 1 - y) * kitLine);
        }
    }
    // A header-only read also fills in the size, the depth and the palette.
    picture->width = header.width;
    picture->height = header.height;
    picture->bitsPerPixel = bits;
    std::memcpy(picture->palette, layout.palette, sizeof picture->palette);
    // Without pixels, data is empty, so picture->data ends up empty.
    picture->data.swap(data);
    return Failure{};
}

}  // namespace kit
}  // namespace oxm
