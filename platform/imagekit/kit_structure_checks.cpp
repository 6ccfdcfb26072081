/*
 * Decides, before a netpbm file is decoded, whether it holds at least as many data bytes as its
 * header promises. readPnmHeader parses the magic P1 to P6, the width, the height and, for the
 * non-bilevel kinds, the maximum sample value, all from the file's first 64 KiB. pnmIsWhole then
 * compares the bytes after the header with the bytes those samples need.
 */
#include "imagekit/kit_structure_checks.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "clip/clip_format.h"
#include "file_io.h"
#include "still/still_limits.h"

namespace oxm {
namespace kit {
namespace {

// True only when every requested byte arrived, so a short read counts as a failure.
bool readAt(OxmHandle file, uint64_t position, void* buffer, uint32_t bytes) {
    uint32_t done = 0;
    return platform::readAt(file, position, buffer, bytes, &done) && done == bytes;
}

// The netpbm header's fields that size the samples.
struct PnmHeader {
    uint32_t kind = 0;
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t maxValue = 1;
    uint64_t dataStart = 0;
};

// A header must lie wholly within the file's first 64 KiB; anything longer is refused as
// unreadable.
constexpr uint32_t kPnmHeaderRoom = 64 * 1024;

bool isPnmSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A decimal number after blanks and comments, kept below 2^32.
bool pnmNumber(const uint8_t* text, uint64_t size, uint64_t* at, uint64_t* value) {
    // Skips any run of blanks and of comments, each comment running from '#' to the end of its
    // line.
    while (*at < size && (isPnmSpace(text[*at]) || text[*at] == '#')) {
        if (text[*at] == '#') {
            while (*at < size && text[*at] != '\n' && text[*at] != '\r') ++*at;
        } else {
            ++*at;
        }
    }
    const uint64_t start = *at;
    *value = 0;
    // Digits stop being taken once the value passes UINT32_MAX, so at most (2^32 - 1) x 10 + 9 is
    // ever formed and 64 bits cannot overflow; the check below then refuses it.
    while (*at < size && text[*at] >= '0' && text[*at] <= '9' && *value <= UINT32_MAX) {
        *value = *value * 10 + (text[*at] - '0');
        ++*at;
    }
    return *at > start && *value <= UINT32_MAX;
}

bool readPnmHeader(OxmHandle file, uint64_t size, PnmHeader* header) {
    const uint64_t bytes = size < kPnmHeaderRoom ? size : kPnmHeaderRoom;
    std::vector<uint8_t> room(static_cast<size_t>(bytes) + 1);
    const uint8_t* text = room.data();
    if (bytes < 3 || !readAt(file, 0, room.data(), static_cast<uint32_t>(bytes)) || text[0] != 'P' || text[1] < '1' ||
        text[1] > '6') {
        return false;
    }
    header->kind = static_cast<uint32_t>(text[1] - '0');
    uint64_t at = 2;
    if (!pnmNumber(text, bytes, &at, &header->width) || !pnmNumber(text, bytes, &at, &header->height)) return false;
    const bool bilevel = header->kind == 1 || header->kind == 4;
    // The maximum value must lie in 1 to 65535; P1 and P4 keep the default of 1.
    if (!bilevel && (!pnmNumber(text, bytes, &at, &header->maxValue) || header->maxValue == 0 ||
                     header->maxValue > 65535)) {
        return false;
    }
    if (at >= bytes || !isPnmSpace(text[at])) return false;  // one blank ends the header
    header->dataStart = at + 1;
    return true;
}

}  // namespace

bool pnmIsWhole(OxmHandle file) {
    uint64_t size = 0;
    PnmHeader header;
    if (!platform::fileSize(file, &size) || !readPnmHeader(file, size, &header) ||
        !stillSizeIsSane(header.width, header.height)) {
        return false;
    }
    const uint64_t channels = (header.kind == 3 || header.kind == 6) ? 3 : 1;
    const uint64_t samples = header.width * header.height * channels;  // below 2^30 x 3
    uint64_t needed = samples;  // plain text: at least a character a sample
    if (header.kind == 4) {
        // P4 packs eight pixels a byte and starts each row on a byte: a width of 10 takes 2 bytes
        // a row.
        needed = (header.width + 7) / 8 * header.height;
    } else if (header.kind == 5 || header.kind == 6) {
        // Samples with a maximum above 255 take two bytes each.
        needed = samples * (header.maxValue > 255 ? 2 : 1);
    }
    // dataStart is at most the bytes read, which are at most size, so the subtraction cannot wrap.
    return size - header.dataStart >= needed;
}

}  // namespace kit
}  // namespace oxm
