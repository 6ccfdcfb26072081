#include "imagekit/kit_pcx.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "base/byte_order.h"
#include "base/checked_size.h"
#include "imagekit/kit_report.h"
#include "base/still_limits.h"

namespace oxm {
namespace kit {
namespace {

constexpr uint64_t kHeaderBytes = 128;
constexpr uint8_t kMaker = 0x0A;
constexpr uint8_t kEncodingStored = 0;
constexpr uint8_t kEncodingRuns = 1;
// Two top bits set: a run, its length in the other six bits.
constexpr uint8_t kRunFlag = 0xC0;
constexpr uint8_t kRunLengthMask = 0x3F;
// The 256-colour map at the end of the file: a marker, then 256 x R, G, B.
constexpr uint8_t kTailMarker = 0x0C;
constexpr uint64_t kTailBytes = 1 + 3 * 256;
constexpr size_t kHeaderMapAt = 16;
constexpr size_t kHeaderMapEntries = 16;

// Files of these versions carry no colour map in the header: their readers
// show the adapter's own colours.
constexpr Rgb kAdapterColours[kHeaderMapEntries] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

struct PcxLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t version = 0;
    uint32_t bitsPerPlane = 0;
    uint32_t planes = 0;
    uint32_t bytesPerLine = 0;  // of one plane
    bool runs = false;
    uint32_t kitBits = 0;
    bool tailPalette = false;

    uint64_t codedLineBytes() const { return uint64_t(bytesPerLine) * planes; }
};

// The depth the kit delivers for a plane layout; 0 for one it does not read.
uint32_t kitBitsOf(uint32_t bitsPerPlane, uint32_t planes) {
    if (bitsPerPlane == 1 && planes == 1) return 1;
    // Two to four planes of one bit: 4, 8 or 16 colours, all as 4 bits.
    if ((bitsPerPlane == 1 && planes >= 2 && planes <= 4) || (bitsPerPlane == 4 && planes == 1)) return 4;
    if (bitsPerPlane == 8 && planes == 1) return 8;
    if (bitsPerPlane == 8 && planes == 3) return 24;
    return 0;
}

bool parseHeader(const uint8_t* h, PcxLayout* layout) {
    const uint32_t version = h[1];
    if (h[0] != kMaker || (version != 0 && version != 2 && version != 3 && version != 4 && version != 5) ||
        (h[2] != kEncodingStored && h[2] != kEncodingRuns)) {
        return false;
    }
    const uint32_t xMin = loadLe16(h + 4), yMin = loadLe16(h + 6), xMax = loadLe16(h + 8), yMax = loadLe16(h + 10);
    if (xMax < xMin || yMax < yMin) return false;
    PcxLayout l;
    l.width = xMax - xMin + 1;
    l.height = yMax - yMin + 1;
    l.version = version;
    l.bitsPerPlane = h[3];
    l.planes = h[65];
    l.bytesPerLine = loadLe16(h + 66);
    l.runs = h[2] == kEncodingRuns;
    l.kitBits = kitBitsOf(l.bitsPerPlane, l.planes);
    // Only the last version has room for 256 colours.
    l.tailPalette = l.kitBits == 8;
    if (l.kitBits == 0 || (l.tailPalette && version != 5) || !stillSizeIsSane(l.width, l.height)) return false;
    // A plane line must hold the picture's width, and no more than the
    // widest picture's (rounded to the even count writers keep), so that a
    // header cannot ask for a file far larger than any picture it describes.
    const uint64_t needed = (uint64_t(l.width) * l.bitsPerPlane + 7) / 8;
    const uint64_t widest = ((uint64_t(kMaxStillSide) * l.bitsPerPlane + 7) / 8 + 1) / 2 * 2;
    if (l.bytesPerLine < needed || l.bytesPerLine > widest) return false;
    *layout = l;
    return true;
}

void fillPalette(const PcxLayout& layout, const uint8_t* header, const uint8_t* tail, Rgb palette[kPaletteEntries]) {
    for (uint32_t i = 0; i < kPaletteEntries; ++i) palette[i] = Rgb{0, 0, 0};
    if (layout.kitBits == 24) return;
    if (layout.tailPalette) {
        for (uint32_t i = 0; i < kPaletteEntries; ++i) {
            palette[i] = Rgb{tail[1 + 3 * i], tail[2 + 3 * i], tail[3 + 3 * i]};
        }
        return;
    }
    if (layout.version == 0 || layout.version == 3) {
        if (layout.kitBits == 1) {
            palette[1] = Rgb{0xFF, 0xFF, 0xFF};
        } else {
            for (size_t i = 0; i < kHeaderMapEntries; ++i) palette[i] = kAdapterColours[i];
        }
        return;
    }
    const uint32_t entries = layout.kitBits == 1 ? 2 : kHeaderMapEntries;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* rgb = header + kHeaderMapAt + 3 * i;
        palette[i] = Rgb{rgb[0], rgb[1], rgb[2]};
    }
}

// One coded scan line (every plane's line in turn) from `coded`, which ends
// at `end`; false where the data ends first or a run would leave the line.
bool decodeLine(const uint8_t* coded, uint64_t end, uint64_t* at, bool runs, uint8_t* line, uint64_t lineSize) {
    if (!runs) {
        if (end - *at < lineSize) return false;
        std::memcpy(line, coded + *at, static_cast<size_t>(lineSize));
        *at += lineSize;
        return true;
    }
    uint64_t filled = 0;
    while (filled < lineSize) {
        if (*at >= end) return false;
        uint8_t value = coded[(*at)++];
        uint64_t count = 1;
        if ((value & kRunFlag) == kRunFlag) {
            count = value & kRunLengthMask;
            // No writer makes an empty run; one is as broken as a long one.
            if (count == 0 || *at >= end) return false;
            value = coded[(*at)++];
        }
        if (count > lineSize - filled) return false;
        std::memset(line + filled, value, static_cast<size_t>(count));
        filled += count;
    }
    return true;
}

// Clears the bits of the last byte that lie past the picture's width.
void clearTail(uint8_t* out, uint32_t width, uint32_t bits) {
    const uint64_t usedBits = uint64_t(width) * bits;
    const uint32_t spare = static_cast<uint32_t>((8 - usedBits % 8) % 8);
    if (spare != 0) out[usedBits / 8] = static_cast<uint8_t>(out[usedBits / 8] & (0xFFu << spare));
}

// One decoded scan line into a line of the kit's layout.
void toKitLine(const PcxLayout& layout, const uint8_t* line, uint8_t* out) {
    const uint32_t width = layout.width;
    const uint32_t stride = layout.bytesPerLine;
    if (layout.planes == 1) {
        std::memcpy(out, line, static_cast<size_t>((uint64_t(width) * layout.bitsPerPlane + 7) / 8));
        clearTail(out, width, layout.kitBits);
    } else if (layout.kitBits == 24) {
        for (uint32_t x = 0; x < width; ++x) {
            out[3 * x] = line[2 * stride + x];
            out[3 * x + 1] = line[stride + x];
            out[3 * x + 2] = line[x];
        }
    } else {
        // Planes of one bit: plane p gives bit p of the colour index.
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t shift = 7 - (x & 7);
            uint32_t index = 0;
            for (uint32_t p = 0; p < layout.planes; ++p) {
                index |= ((uint32_t(line[p * stride + (x >> 3)]) >> shift) & 1u) << p;
            }
            out[x >> 1] = static_cast<uint8_t>(out[x >> 1] | (index << ((x & 1) ? 0 : 4)));
        }
    }
}

bool decodePixels(const PcxLayout& layout, const uint8_t* coded, uint64_t end, std::vector<uint8_t>* data) {
    const uint64_t kitLine = lineBytes(layout.width, layout.kitBits);
    uint64_t total = 0;
    if (!checkedMultiply(kitLine, layout.height, &total) || total > SIZE_MAX) return false;
    std::vector<uint8_t> line;
    try {
        line.assign(static_cast<size_t>(layout.codedLineBytes()), 0);
        data->assign(static_cast<size_t>(total), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint64_t at = kHeaderBytes;
    for (uint32_t y = 0; y < layout.height; ++y) {
        if (!decodeLine(coded, end, &at, layout.runs, line.data(), line.size())) return false;
        // Stored top line first; the kit wants the bottom line first.
        toKitLine(layout, line.data(), data->data() + (layout.height - 1 - y) * kitLine);
    }
    return true;
}

// The largest file a header can describe: every byte of every line coded
// as a run of one (two bytes), and the colour map at the end.
bool largestFile(const PcxLayout& layout, uint64_t* bytes) {
    uint64_t lines = 0;
    if (!checkedMultiply(layout.codedLineBytes(), layout.height, &lines) || !checkedMultiply(lines, 2, &lines)) {
        return false;
    }
    *bytes = kHeaderBytes + lines + kTailBytes;
    return true;
}

Failure refuse(const char* why) { return damaged("PCX: %s", why); }

// A refusal after a step that failed: the step's failure where the system
// or memory failed.
Failure refuse(const Failure& step, const char* why) { return reported(step, refuse(why)); }

// The 256-colour map at the end of the file, after the header, into
// `*tail`; null when the file has none there.
Failure tailPalette(KitBytes& file, const uint8_t** tail) {
    *tail = nullptr;
    if (file.size() < kHeaderBytes + kTailBytes) return Failure{};
    const uint8_t* at = nullptr;
    const Failure held = file.range(file.size() - kTailBytes, kTailBytes, &at);
    if (held.ok() && at[0] == kTailMarker) *tail = at;
    return held;
}

}  // namespace

Failure readPcx(KitBytes& file, bool withPixels, KitPicture* picture) {
    const uint8_t* header = nullptr;
    const Failure held = file.range(0, kHeaderBytes, &header);
    PcxLayout layout;
    uint64_t limit = 0;
    if (!held.ok()) return refuse(held, "the file is shorter than its header");
    if (!parseHeader(header, &layout) || !largestFile(layout, &limit)) return refuse("the header is not one this reader knows");
    const uint8_t* tail = nullptr;
    uint64_t end = file.size();
    if (layout.tailPalette) {
        const Failure found = tailPalette(file, &tail);
        if (tail == nullptr) return refuse(found, "the 256-colour map is missing at the end of the file");
        end -= kTailBytes;
        // Holding the tail may have moved the held bytes.
        const Failure again = file.range(0, kHeaderBytes, &header);
        if (!again.ok()) return again;
    }
    // Stored lines must all be there; a run makes at most 63 bytes of two.
    const uint64_t stored = layout.codedLineBytes() * layout.height;
    const uint64_t room = end > kHeaderBytes ? end - kHeaderBytes : 0;
    if (!layout.runs && room < stored) return refuse("the file cannot hold the lines its header declares");
    if (layout.runs && room * 32 < stored) return refuse("the coded data is too short for the picture it declares");
    KitPicture decoded;
    if (withPixels) {
        // The whole coded data, bounded by what the header can describe.
        const uint8_t* coded = nullptr;
        const Failure whole = file.whole(limit, &coded);
        if (!whole.ok()) return refuse(whole, "the file is longer than its picture can be coded in, or cannot be read");
        if (layout.tailPalette) tail = coded + end;
        if (!decodePixels(layout, coded, end, &decoded.data)) return refuse("the pixel data is cut short or its runs pass a line");
        header = coded;
    }
    fillPalette(layout, header, tail, decoded.palette);
    decoded.width = layout.width;
    decoded.height = layout.height;
    decoded.bitsPerPixel = layout.kitBits;
    *picture = std::move(decoded);
    return Failure{};
}

}  // namespace kit
}  // namespace oxm
