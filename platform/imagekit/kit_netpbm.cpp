/*
 * Reads netpbm pictures in two steps. readNetpbmHeader parses the magic digit, the size and the
 * maximum value from the first 4096 bytes and checks that the file can hold the fewest bytes its
 * samples need. It then sets the kit depth and palette and leaves a NetpbmNotes record in the
 * picture. readNetpbmPixels takes those notes and reads from dataStart: raw samples by fixed size,
 * plain ones parsed as text. It writes each line into the kit's bottom-first buffer, scaling
 * samples to 8 bits through a table and copying raw bitmaps as stored.
 */
#include "imagekit/kit_netpbm.h"

#include <cstring>
#include <vector>

#include "base/byte_order.h"
#include "base/checked_size.h"
#include "imagekit/kit_report.h"
#include "base/still_limits.h"

namespace oxm {
namespace kit {
namespace {

// The whole header, comments included, must lie within this many opening bytes, since it is parsed
// from one held prefix.
constexpr uint64_t kHeaderRoom = 4096;

// Kept in the picture between the two reads; dataStart is the offset of the first sample byte and
// samples is width times height times channels.
struct NetpbmNotes final : ReaderNotes {
    uint32_t kind = 0;  // the digit after P
    // Stays 1 for bitmaps, whose header carries no maximum.
    uint32_t maxValue = 1;
    uint64_t dataStart = 0;
    uint64_t samples = 0;
};

Failure refuse(const char* why) { return damaged("netpbm: %s", why); }

bool isSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A '#' comment is skipped to the end of its line; scanning stops at the first other byte or at
// size.
void skipBlanks(const uint8_t* text, uint64_t size, uint64_t* at) {
    while (*at < size && (isSpace(text[*at]) || text[*at] == '#')) {
        if (text[*at] == '#') {
            while (*at < size && text[*at] != '\n' && text[*at] != '\r') ++*at;
        } else {
            ++*at;
        }
    }
}

// A decimal number after blanks and comments, at most `largest`.
bool number(const uint8_t* text, uint64_t size, uint64_t* at, uint32_t largest, uint32_t* value) {
    skipBlanks(text, size, at);
    const uint64_t start = *at;
    uint64_t v = 0;
    while (*at < size && text[*at] >= '0' && text[*at] <= '9') {
        v = v * 10 + uint64_t(text[*at] - '0');
        // Checked after each digit, so v is at most largest before the next multiply and cannot
        // overflow 64 bits; with largest 65535, the text 65536 fails at its last digit.
        if (v > largest) return false;
        ++*at;
    }
    *value = static_cast<uint32_t>(v);
    // False when no digit followed the blanks; *value is still written, as 0.
    return *at > start;
}

bool isBitmap(uint32_t kind) { return kind == 1 || kind == 4; }
bool isPixmap(uint32_t kind) { return kind == 3 || kind == 6; }
// P4 to P6 store binary samples, P1 to P3 decimal text.
bool isRaw(uint32_t kind) { return kind >= 4; }

// The fewest bytes the samples can take: raw ones their size, plain ones a
// digit each and (beyond a bitmap's) a blank between.
uint64_t fewestBytes(const KitPicture& picture, const NetpbmNotes& n) {
    // Raw bitmap lines pad to whole bytes: 10 pixels wide by 3 high needs 2 bytes a line, 6 in
    // all.
    if (n.kind == 4) return (uint64_t(picture.width) + 7) / 8 * picture.height;
    if (isRaw(n.kind)) return n.samples * (n.maxValue > 255 ? 2 : 1);
    if (n.kind == 1) return n.samples;
    // Plain grey or colour samples: 4 samples need at least 7 bytes, as in 0 0 0 0.
    return n.samples * 2 - 1;
}

// Sample values brought to 8 bits, rounded.
std::vector<uint8_t> scaleTable(uint32_t maxValue) {
    std::vector<uint8_t> table(maxValue + 1u);
    for (uint32_t v = 0; v <= maxValue; ++v) {
        // Adding half the maximum rounds: with maxValue 1023, v 512 gives (130560 + 511) / 1023 =
        // 128; maxValue 1 maps 0 and 1 to 0 and 255.
        table[v] = static_cast<uint8_t>((uint64_t(v) * 255u + maxValue / 2u) / maxValue);
    }
    return table;
}

// The next plain-text sample: a bitmap's is one digit, blanks optional.
bool plainSample(const uint8_t* text, uint64_t size, uint64_t* at, const NetpbmNotes& n, uint32_t* value) {
    if (n.kind != 1) return number(text, size, at, n.maxValue, value);
    skipBlanks(text, size, at);
    // A plain bitmap digit needs no blank after it, so 0110 is four samples.
    if (*at >= size || (text[*at] != '0' && text[*at] != '1')) return false;
    *value = static_cast<uint32_t>(text[(*at)++] - '0');
    return true;
}

}  // namespace

Failure readNetpbmHeader(KitBytes& file, KitPicture* picture) {
    uint64_t size = 0;
    const uint8_t* text = nullptr;
    // A file shorter than 4096 bytes gives a smaller size, and every header check below stops at
    // it.
    const Failure held = file.prefix(kHeaderRoom, &text, &size);
    if (!held.ok() || size < 3 || text[0] != 'P' || text[1] < '1' || text[1] > '6') {
        return reported(held, refuse("the file does not start with P1 to P6"));
    }
    auto notes = std::unique_ptr<NetpbmNotes>(new NetpbmNotes);
    NetpbmNotes& n = *notes;
    n.kind = static_cast<uint32_t>(text[1] - '0');
    uint64_t at = 2;
    uint32_t width = 0, height = 0;
    if (!number(text, size, &at, UINT32_MAX, &width) || !number(text, size, &at, UINT32_MAX, &height)) {
        return refuse("the header's size is missing or too large");
    }
    if (!isBitmap(n.kind) && (!number(text, size, &at, 65535, &n.maxValue) || n.maxValue == 0)) {
        return refuse("the maximum value is missing or not from 1 to 65535");
    }
    // Exactly one whitespace byte ends the header; dataStart skips just that byte.
    if (at >= size || !isSpace(text[at])) return refuse("the header does not end in a blank");
    if (!stillSizeIsSane(width, height)) {
        return unsupported("netpbm: %u x %u is no picture of at most %u on a side", width, height, kMaxStillSide);
    }
    n.dataStart = at + 1;
    picture->width = width;
    picture->height = height;
    // Pixmaps count three samples a pixel: 4 by 2 gives 24.
    n.samples = uint64_t(width) * height * (isPixmap(n.kind) ? 3 : 1);
    const uint64_t fewest = fewestBytes(*picture, n);
    // A file too short for its declared size is refused here, before any pixel read.
    if (file.size() - n.dataStart < fewest) {
        return damaged("netpbm: the file holds %llu bytes of samples where the picture needs at least %llu",
                       static_cast<unsigned long long>(file.size() - n.dataStart),
                       static_cast<unsigned long long>(fewest));
    }
    if (isBitmap(n.kind)) {
        picture->bitsPerPixel = 1;
        // Bit 0 shows white and bit 1 black, as netpbm bitmaps store them.
        picture->palette[0] = Rgb{255, 255, 255};
        picture->palette[1] = Rgb{0, 0, 0};
    } else if (isPixmap(n.kind)) {
        picture->bitsPerPixel = 24;
    } else {
        picture->bitsPerPixel = 8;
        // Greymaps are handed over as indices into an identity grey ramp, index k showing as grey
        // k.
        for (uint32_t k = 0; k < kPaletteEntries; ++k) {
            const uint8_t v = static_cast<uint8_t>(k);
            picture->palette[k] = Rgb{v, v, v};
        }
    }
    // The pixel read relies on these notes; without them it returns unexplained().
    picture->notes = std::move(notes);
    return Failure{};
}

Failure readNetpbmPixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t) {
    const auto* n = dynamic_cast<const NetpbmNotes*>(picture->notes.get());
    if (n == nullptr) return unexplained();
    const uint64_t available = file.size() - n->dataStart;
    // Raw data is taken at its exact size; plain text may run to the end of the file, since its
    // length varies with digits and blanks.
    const uint64_t wanted = isRaw(n->kind) ? fewestBytes(*picture, *n) : available;
    const uint8_t* in = nullptr;
    const Failure held = file.range(n->dataStart, wanted, &in);
    if (!held.ok()) return reported(held, refuse("the samples cannot be read"));
    const uint32_t width = picture->width;
    const uint32_t channels = isPixmap(n->kind) ? 3 : 1;
    // A raw bitmap's stored lines already match the kit's 1-bit layout, so each is copied whole
    // into its line counted from the top.
    if (n->kind == 4) {
        const uint64_t stored = (uint64_t(width) + 7) / 8;
        for (uint32_t y = 0; y < picture->height; ++y) {
            uint8_t* line = kitLineFromTop(data, *picture, y);
            std::memcpy(line, in + y * stored, static_cast<size_t>(stored));
        }
        return Failure{};
    }
    // Indexed by sample value, so every sample must be at most the maximum: raw ones are checked
    // below, plain ones by number.
    const std::vector<uint8_t> scaled = scaleTable(isBitmap(n->kind) ? 1 : n->maxValue);
    // Raw samples above 255 take two big-endian bytes.
    const bool wide = n->maxValue > 255;
    uint64_t at = 0;
    for (uint32_t y = 0; y < picture->height; ++y) {
        uint8_t* line = kitLineFromTop(data, *picture, y);
        // Plain bitmap pixels are ORed into the line, so it starts cleared.
        if (n->kind == 1) std::memset(line, 0, static_cast<size_t>(lineBytes(width, 1)));
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t sample[3] = {0, 0, 0};
            for (uint32_t c = 0; c < channels; ++c) {
                if (isRaw(n->kind)) {
                    sample[c] = wide ? loadBe16(in + at) : in[at];
                    at += wide ? 2 : 1;
                    if (sample[c] > n->maxValue) return refuse("a sample exceeds the maximum value");
                } else if (!plainSample(in, available, &at, *n, &sample[c])) {
                    return refuse("a plain sample is missing or exceeds the maximum value");
                }
            }
            if (n->kind == 1) {
                // The leftmost pixel is the top bit: x 9 sets 0x40 in byte 1.
                if (sample[0] != 0) line[x / 8] = static_cast<uint8_t>(line[x / 8] | (0x80u >> (x % 8)));
            } else if (channels == 1) {
                line[x] = scaled[sample[0]];
            } else {
                // Samples stored R, G, B are written B, G, R.
                line[3 * x] = scaled[sample[2]];
                line[3 * x + 1] = scaled[sample[1]];
                line[3 * x + 2] = scaled[sample[0]];
            }
        }
    }
    return Failure{};
}

}  // namespace kit
}  // namespace oxm
