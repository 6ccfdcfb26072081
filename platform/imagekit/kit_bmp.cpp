#include "imagekit/kit_bmp.h"

#include <cstring>
#include <vector>

#include "base/byte_order.h"
#include "base/checked_size.h"
#include "imagekit/kit_report.h"
#include "base/still_limits.h"

namespace oxm {
namespace kit {
namespace {

constexpr uint32_t kFileHeaderBytes = 14;

enum : uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,  // Huffman 1D in an OS/2 2.x header
    kJpeg = 4,       // run-length 24-bit in an OS/2 2.x header
    kPng = 5,
    kAlphaBitFields = 6,
};

// A run covers at most 255 pixels in two bytes. A coded picture that claims
// more pixels than its data could cover at that rate is refused before its
// pixels are allocated (one that skips most of itself with moves is too).
constexpr uint64_t kMostPixelsPerCodedByte = 128;

struct Mask {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t largest = 0;  // the field's largest value
    std::vector<uint8_t> scaled;  // value -> 8 bits, rounded, for fields of up to 16 bits

    void set(uint32_t m) {
        mask = m;
        shift = 0;
        largest = 0;
        scaled.clear();
        if (m == 0) return;
        while (((m >> shift) & 1u) == 0) ++shift;
        largest = m >> shift;
        if (largest <= 0xFFFFu) {
            scaled.resize(largest + 1u);
            for (uint32_t v = 0; v <= largest; ++v) scaled[v] = scale(v);
        }
    }
    // Narrow fields repeat their high bits below them (so that the largest
    // value is 255, as other readers give it); wide ones are rounded.
    uint8_t scale(uint32_t v) const {
        if (largest < 255u) {
            uint32_t bits = 0;
            while ((largest >> bits) != 0) ++bits;
            uint32_t out = 0;
            for (int32_t at = 8 - int32_t(bits); at > -int32_t(bits); at -= int32_t(bits)) {
                out |= at >= 0 ? v << at : v >> -at;
            }
            return static_cast<uint8_t>(out);
        }
        return static_cast<uint8_t>((uint64_t(v) * 255u + largest / 2u) / largest);
    }
    uint8_t of(uint32_t pixel) const {
        if (mask == 0) return 0;
        const uint32_t v = (pixel & mask) >> shift;
        return scaled.empty() ? scale(v) : scaled[v];
    }
};

struct BmpNotes final : ReaderNotes {
    uint32_t fileBits = 0;
    uint32_t compression = kRgb;
    bool topDown = false;
    uint64_t dataStart = 0;
    uint64_t dataBytes = 0;  // what the file holds from dataStart on
    Mask red, green, blue, alpha;
};

Failure refuse(const char* why) { return damaged("BMP: %s", why); }

// A refusal after a step that failed: the step's failure where the system
// or memory failed.
Failure refuse(const Failure& step, const char* why) { return reported(step, refuse(why)); }

Failure refuseLayout(const char* why) { return unsupported("BMP: %s", why); }

bool masksAreSane(const BmpNotes& n) {
    const uint32_t fileMask = n.fileBits == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    const uint32_t all[4] = {n.red.mask, n.green.mask, n.blue.mask, n.alpha.mask};
    for (int i = 0; i < 4; ++i) {
        if ((all[i] & ~fileMask) != 0) return false;
        // One run of set bits: anything else is no colour field.
        const uint32_t m = all[i];
        if (m != 0 && (((m >> __builtin_ctz(m)) + 1u) & (m >> __builtin_ctz(m))) != 0) return false;
    }
    return n.red.mask != 0 || n.green.mask != 0 || n.blue.mask != 0;
}

// The size fields: OS/2 1.x keeps them in 16 bits, the others in 32 with a
// negative height for a picture stored top line first.
Failure readSize(const uint8_t* info, uint32_t infoBytes, KitPicture* picture, BmpNotes* notes, uint32_t* planes) {
    int64_t width = 0, height = 0;
    if (infoBytes == 12) {
        width = loadLe16(info + 4);
        height = loadLe16(info + 6);
        *planes = loadLe16(info + 8);
        notes->fileBits = loadLe16(info + 10);
    } else {
        width = static_cast<int32_t>(loadLe32(info + 4));
        height = static_cast<int32_t>(loadLe32(info + 8));
        *planes = loadLe16(info + 12);
        notes->fileBits = loadLe16(info + 14);
    }
    notes->topDown = height < 0;
    if (height < 0) height = -height;
    if (width <= 0 || height <= 0) return refuse("the picture has no pixels");
    if (!stillSizeIsSane(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
        return unsupported("BMP: %lld x %lld passes the largest still, %u on a side", static_cast<long long>(width),
                           static_cast<long long>(height), kMaxStillSide);
    }
    picture->width = static_cast<uint32_t>(width);
    picture->height = static_cast<uint32_t>(height);
    return Failure{};
}

// The coding and the colour masks, from the header and the masks that may
// follow a 40-byte one. `infoEnd` moves past such masks.
Failure readCoding(KitBytes& file, const uint8_t* info, uint32_t infoBytes, uint64_t* infoEnd, BmpNotes* n) {
    n->compression = infoBytes >= 20 ? loadLe32(info + 16) : kRgb;
    const bool os2 = infoBytes == 16 || infoBytes == 64;
    if (os2 && n->compression == kBitFields) return refuseLayout("OS/2 Huffman coding is not decoded");
    if (os2 && n->compression == kAlphaBitFields) return refuse("an OS/2 header carries no colour masks");
    if (os2 && n->compression == kJpeg) return refuse("OS/2 24-bit run-length coding is not decoded");
    if (n->compression == kJpeg) return refuseLayout("an embedded JPEG picture is not decoded");
    if (n->compression == kPng) return refuseLayout("an embedded PNG picture is not decoded");
    if (n->compression > kAlphaBitFields) {
        return unsupported("BMP: coding %u is not one this reader knows", n->compression);
    }
    const bool masked = n->compression == kBitFields || n->compression == kAlphaBitFields;
    if (masked) {
        if (n->fileBits != 16 && n->fileBits != 32) return refuse("colour masks on pixels of neither 16 nor 32 bits");
        // A 40-byte header is followed by three masks (four with alpha); a
        // 52-byte one holds three and is followed by the alpha mask when
        // the coding names one; the longer ones hold all four.
        const uint32_t count = n->compression == kAlphaBitFields ? 4 : 3;
        const uint32_t inside = infoBytes >= 56 ? 4 : infoBytes == 52 ? 3 : 0;
        const uint32_t after = count > inside ? count - inside : 0;
        const uint8_t* following = nullptr;
        if (after > 0) {
            const Failure masks = file.range(*infoEnd, 4u * after, &following);
            if (!masks.ok()) return refuse(masks, "the colour masks are cut short");
            *infoEnd += 4u * after;
            // The held bytes may have moved.
            const Failure again = file.range(kFileHeaderBytes, infoBytes, &info);
            if (!again.ok()) return again;
        }
        uint32_t values[4] = {0, 0, 0, 0};
        for (uint32_t i = 0; i < 4; ++i) {
            if (i < inside) values[i] = loadLe32(info + 40 + 4 * i);
            else if (i < count) values[i] = loadLe32(following + 4 * (i - inside));
        }
        n->red.set(values[0]);
        n->green.set(values[1]);
        n->blue.set(values[2]);
        n->alpha.set(values[3]);
        if (!masksAreSane(*n)) return refuse("the colour masks are not fields of the pixel");
    } else if (n->fileBits == 16) {
        n->red.set(0x7C00u);
        n->green.set(0x03E0u);
        n->blue.set(0x001Fu);
    } else if (n->fileBits == 32) {
        n->red.set(0x00FF0000u);
        n->green.set(0x0000FF00u);
        n->blue.set(0x000000FFu);
        n->alpha.set(0xFF000000u);  // the fourth byte is the key
    }
    return Failure{};
}

// The depth a picture of `bits` in the file is handed over at.
Failure deliveredDepth(const BmpNotes& n, uint32_t* depth) {
    switch (n.fileBits) {
        case 1: case 4: case 8: case 24: *depth = n.fileBits; break;
        case 16: *depth = 24; break;
        case 32: *depth = n.alpha.mask != 0 ? 32 : 24; break;
        default:
            return unsupported("BMP: %u bits a pixel is not a depth this reader knows", n.fileBits);
    }
    const bool rleFits = (n.compression == kRle8 && n.fileBits == 8) || (n.compression == kRle4 && n.fileBits == 4);
    if ((n.compression == kRle8 || n.compression == kRle4) && !rleFits) {
        return refuse("the run-length coding does not match the depth");
    }
    if (n.compression == kRgb && n.fileBits == 0) return refuse("no depth");
    return Failure{};
}

Failure readPalette(KitBytes& file, const uint8_t* info, uint32_t infoBytes, uint64_t paletteStart,
                   KitPicture* picture, const BmpNotes& n) {
    if (n.fileBits > 8) return Failure{};
    const uint32_t entryBytes = infoBytes == 12 ? 3 : 4;
    const uint32_t full = 1u << n.fileBits;
    uint32_t count = full;
    if (infoBytes >= 36) {
        const uint32_t used = loadLe32(info + 32);
        if (used != 0 && used < full) count = used;
    }
    // A palette may be shorter than the header says when the pixels start
    // sooner; entries past it stay black.
    if (n.dataStart < paletteStart) return refuse("the pixels start inside the headers");
    const uint64_t room = (n.dataStart - paletteStart) / entryBytes;
    if (room < count) count = static_cast<uint32_t>(room);
    if (count == 0) return refuse("the picture has no palette");
    const uint8_t* entries = nullptr;
    const Failure held = file.range(paletteStart, uint64_t(count) * entryBytes, &entries);
    if (!held.ok()) return refuse(held, "the palette is cut short");
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* e = entries + uint64_t(k) * entryBytes;
        picture->palette[k] = Rgb{e[2], e[1], e[0]};
    }
    return Failure{};
}

uint64_t storedLine(const KitPicture& picture, const BmpNotes& n) { return lineBytes(picture.width, n.fileBits); }

// The first stored line is the bottom one unless the picture is top down;
// `row` counts stored lines.
uint8_t* outputLine(uint8_t* data, const KitPicture& picture, const BmpNotes& n, uint32_t row) {
    const uint64_t line = lineBytes(picture.width, picture.bitsPerPixel);
    const uint32_t fromBottom = n.topDown ? picture.height - 1u - row : row;
    return data + uint64_t(fromBottom) * line;
}

// Whether the file holds what the picture needs: every stored line when it
// is plain, and enough coded data to be no bomb when it is run-length coded.
Failure holdsItsPixels(const KitPicture& picture, const BmpNotes& n) {
    uint64_t needed = 0, pixels = 0;
    if (!checkedMultiply(storedLine(picture, n), picture.height, &needed) ||
        !checkedMultiply(picture.width, picture.height, &pixels)) {
        return refuse("the picture's size overflows");
    }
    if (n.compression == kRle8 || n.compression == kRle4) {
        if (n.dataBytes * kMostPixelsPerCodedByte + picture.width < pixels) {
            return damaged("BMP: %llu bytes of coded data cannot make %u x %u pixels",
                           static_cast<unsigned long long>(n.dataBytes), picture.width, picture.height);
        }
        return Failure{};
    }
    if (n.dataBytes < needed) {
        return damaged("BMP: the file holds %llu bytes of pixels where the picture needs %llu",
                       static_cast<unsigned long long>(n.dataBytes), static_cast<unsigned long long>(needed));
    }
    return Failure{};
}

// Run-length coded pixels, 8 or 4 bits. Pixels no run reaches keep index 0.
Failure decodeRuns(const uint8_t* coded, uint64_t size, const KitPicture& picture, const BmpNotes& n, uint8_t* data) {
    const bool four = n.compression == kRle4;
    // Some writers code each line's padding too: runs may reach to the end
    // of the stored line, and what lies past the picture is dropped.
    const uint32_t width = static_cast<uint32_t>(storedLine(picture, n) * 8 / n.fileBits);
    const uint32_t height = picture.height;
    uint32_t x = 0, y = 0;
    uint64_t at = 0;
    auto put = [&](uint32_t column, uint8_t index) {
        if (column >= picture.width) return;
        uint8_t* line = outputLine(data, picture, n, y);
        if (!four) {
            line[column] = index;
        } else if ((column & 1u) == 0) {
            line[column / 2] = static_cast<uint8_t>((line[column / 2] & 0x0F) | (index << 4));
        } else {
            line[column / 2] = static_cast<uint8_t>((line[column / 2] & 0xF0) | (index & 0x0F));
        }
    };
    while (true) {
        if (size - at < 2) {
            if (y >= height) return Failure{};  // every line ended; the end mark is missing
            return refuse("the run-length data ends before the picture does");
        }
        const uint8_t count = coded[at], value = coded[at + 1];
        at += 2;
        if (count > 0) {
            if (y >= height || count > width - x) {
                return damaged("BMP: a run of %u pixels at column %u, line %u passes the line's end", count, x, y);
            }
            for (uint32_t k = 0; k < count; ++k) {
                put(x + k, four ? static_cast<uint8_t>((k & 1u) == 0 ? value >> 4 : value & 0x0F) : value);
            }
            x += count;
            continue;
        }
        switch (value) {
            case 0:  // end of line
                x = 0;
                ++y;
                break;
            case 1:  // end of picture
                return Failure{};
            case 2: {  // move right and up
                if (size - at < 2) return refuse("a move is cut short");
                const uint32_t right = coded[at], up = coded[at + 1];
                at += 2;
                if (right > width - x || up > height - y || (up == height - y && right > 0)) {
                    return damaged("BMP: a move by %u, %u from column %u, line %u leaves the picture", right, up, x,
                                   y);
                }
                x += right;
                y += up;
                break;
            }
            default: {  // `value` pixels stored as they are, padded to 16 bits
                const uint64_t stored = four ? (value + 1u) / 2u : value;
                const uint64_t padded = (stored + 1u) & ~uint64_t(1);
                if (y >= height || value > width - x) {
                    return damaged("BMP: %u stored pixels at column %u, line %u pass the line's end", value, x, y);
                }
                if (size - at < padded) return refuse("stored pixels are cut short");
                for (uint32_t k = 0; k < value; ++k) {
                    const uint8_t b = coded[at + (four ? k / 2 : k)];
                    put(x + k, four ? static_cast<uint8_t>((k & 1u) == 0 ? b >> 4 : b & 0x0F) : b);
                }
                x += value;
                at += padded;
                break;
            }
        }
    }
}

// 16- and 32-bit pixels through their masks, into B, G, R[, A].
void decodeMasked(const uint8_t* stored, const KitPicture& picture, const BmpNotes& n, uint8_t* data) {
    const uint64_t line = storedLine(picture, n);
    const uint32_t outBytes = picture.bitsPerPixel / 8u;
    for (uint32_t row = 0; row < picture.height; ++row) {
        const uint8_t* in = stored + row * line;
        uint8_t* out = outputLine(data, picture, n, row);
        for (uint32_t x = 0; x < picture.width; ++x, out += outBytes) {
            const uint32_t pixel = n.fileBits == 16 ? loadLe16(in + 2u * x) : loadLe32(in + 4u * x);
            out[0] = n.blue.of(pixel);
            out[1] = n.green.of(pixel);
            out[2] = n.red.of(pixel);
            if (outBytes == 4) out[3] = n.alpha.of(pixel);
        }
    }
}

}  // namespace

Failure readBmpHeader(KitBytes& file, KitPicture* picture) {
    const uint8_t* head = nullptr;
    const Failure headers = file.range(0, kFileHeaderBytes + 4, &head);
    if (!headers.ok()) return refuse(headers, "the file is shorter than the headers");
    if (head[0] != 'B' || head[1] != 'M') return refuse("the file does not start with BM");
    const uint32_t infoBytes = loadLe32(head + kFileHeaderBytes);
    const uint32_t dataStart = loadLe32(head + 10);
    switch (infoBytes) {
        case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124: break;
        default:
            return damaged("BMP: header size %u is not one the format has", infoBytes);
    }
    const uint8_t* info = nullptr;
    const Failure held = file.range(kFileHeaderBytes, infoBytes, &info);
    if (!held.ok()) return refuse(held, "the header is cut short");
    auto notes = std::unique_ptr<BmpNotes>(new BmpNotes);
    BmpNotes& n = *notes;
    uint32_t planes = 0;
    Failure read = readSize(info, infoBytes, picture, &n, &planes);
    if (!read.ok()) return read;
    if (planes != 1) return refuse("the picture is not of one plane");
    uint64_t infoEnd = kFileHeaderBytes + uint64_t(infoBytes);
    read = readCoding(file, info, infoBytes, &infoEnd, &n);
    if (!read.ok()) return read;
    read = file.range(kFileHeaderBytes, infoBytes, &info);  // the held bytes may have moved
    if (!read.ok()) return read;
    read = deliveredDepth(n, &picture->bitsPerPixel);
    if (!read.ok()) return read;
    n.dataStart = dataStart;
    if (n.dataStart < infoEnd) return refuse("the pixels start inside the headers");
    if (n.dataStart > file.size()) return refuse("the pixels start past the end of the file");
    n.dataBytes = file.size() - n.dataStart;
    read = readPalette(file, info, infoBytes, infoEnd, picture, n);
    if (read.ok()) read = holdsItsPixels(*picture, n);
    if (!read.ok()) return read;
    picture->notes = std::move(notes);
    return Failure{};
}

Failure readBmpPixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t) {
    const auto* n = dynamic_cast<const BmpNotes*>(picture->notes.get());
    if (n == nullptr) return unexplained();
    if (n->compression == kRle8 || n->compression == kRle4) {
        const uint8_t* coded = nullptr;
        const Failure held = file.range(n->dataStart, n->dataBytes, &coded);
        if (!held.ok()) return refuse(held, "the coded pixels cannot be read");
        std::memset(data, 0, static_cast<size_t>(lineBytes(picture->width, picture->bitsPerPixel) * picture->height));
        return decodeRuns(coded, n->dataBytes, *picture, *n, data);
    }
    const uint64_t line = storedLine(*picture, *n);
    // 1, 4, 8 and 24 bits stored bottom up: the file's lines are the kit's.
    const bool asStored = n->fileBits != 16 && n->fileBits != 32;
    if (asStored && !n->topDown) {
        const Failure copied = file.copyOut(n->dataStart, line * picture->height, data);
        return copied.ok() ? copied : refuse(copied, "the pixels cannot be read");
    }
    const uint8_t* stored = nullptr;
    const Failure held = file.range(n->dataStart, line * picture->height, &stored);
    if (!held.ok()) return refuse(held, "the pixels cannot be read");
    if (!asStored) {
        decodeMasked(stored, *picture, *n, data);
        return Failure{};
    }
    for (uint32_t row = 0; row < picture->height; ++row) {
        std::memcpy(outputLine(data, *picture, *n, row), stored + row * line, static_cast<size_t>(line));
    }
    return Failure{};
}

}  // namespace kit
}  // namespace oxm
