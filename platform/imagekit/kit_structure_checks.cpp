#include "imagekit/kit_structure_checks.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "clip/clip_format.h"
#include "file_io.h"
#include "still/still_limits.h"

namespace oxm {
namespace kit {
namespace {

constexpr uint32_t kChunkHead = 8;
constexpr uint32_t kBitmapHeaderBytes = 20;

uint32_t bigEndian32(const uint8_t* b) {
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}
uint32_t bigEndian16(const uint8_t* b) { return (uint32_t(b[0]) << 8) | b[1]; }
uint32_t littleEndian16(const uint8_t* b) { return (uint32_t(b[1]) << 8) | b[0]; }

constexpr uint32_t kPcxHeaderBytes = 128;
constexpr uint32_t kScanBlock = 16 * 1024;

bool readAt(OxmHandle file, uint64_t position, void* buffer, uint32_t bytes) {
    uint32_t done = 0;
    return platform::seekFile(file, position) && platform::readFile(file, buffer, bytes, &done) && done == bytes;
}

// Hands the bytes from `from` up to `to` to `take`, a block at a time, until
// `take` says it has seen enough; false when a read fails.
bool scanBytes(OxmHandle file, uint64_t from, uint64_t to, const std::function<bool(uint8_t)>& take) {
    uint8_t block[kScanBlock];
    for (uint64_t at = from; at < to;) {
        const uint32_t bytes = static_cast<uint32_t>(to - at < kScanBlock ? to - at : kScanBlock);
        if (!readAt(file, at, block, bytes)) return false;
        at += bytes;
        for (uint32_t k = 0; k < bytes; ++k) {
            if (!take(block[k])) return true;
        }
    }
    return true;
}

// The bitmap header's fields that size the body.
struct IlbmHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t planes = 0;
    uint32_t masking = 0;
    uint32_t compression = 0;
};

constexpr uint32_t kIlbmMaskPlane = 1;
constexpr uint32_t kIlbmStored = 0;
constexpr uint32_t kIlbmByteRun = 1;

// The reader goes on reading at the end of a body cut short, one byte at a
// time, for every line the header promises: a body must hold them all.
// ILBM lines are one word-padded row per plane (and one for a mask); PBM
// lines one byte a pixel, padded to a word.
bool ilbmBodyIsWhole(OxmHandle file, bool chunky, const IlbmHeader& header, uint64_t from, uint64_t length) {
    const uint64_t row = chunky ? (uint64_t(header.width) + 1) / 2 * 2 : (uint64_t(header.width) + 15) / 16 * 2;
    const uint64_t planes = chunky ? 1 : uint64_t(header.planes) + (header.masking == kIlbmMaskPlane ? 1 : 0);
    const uint64_t needed = row * planes * header.height;  // each factor below 2^17
    if (header.compression == kIlbmStored) return length >= needed;
    if (header.compression != kIlbmByteRun) return false;
    uint64_t decoded = 0;
    uint32_t pending = 0;  // bytes after the count byte that belong to its run
    bool read = scanBytes(file, from, from + length, [&](uint8_t b) {
        if (pending > 0) {
            --pending;
        } else if (b < 128) {
            decoded += uint64_t(b) + 1;
            pending = uint32_t(b) + 1;
        } else if (b > 128) {
            decoded += 257 - uint64_t(b);
            pending = 1;
        }
        return decoded < needed || pending > 0;
    });
    return read && decoded >= needed && pending == 0;
}

// The header of a netpbm file: its kind (1 to 6), size and largest sample.
struct PnmHeader {
    uint32_t kind = 0;
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t maxValue = 1;
    uint64_t dataStart = 0;
};

constexpr uint32_t kPnmHeaderRoom = 64 * 1024;

bool isPnmSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A decimal number after blanks and comments, kept below 2^32.
bool pnmNumber(const uint8_t* text, uint64_t size, uint64_t* at, uint64_t* value) {
    while (*at < size && (isPnmSpace(text[*at]) || text[*at] == '#')) {
        if (text[*at] == '#') {
            while (*at < size && text[*at] != '\n' && text[*at] != '\r') ++*at;
        } else {
            ++*at;
        }
    }
    const uint64_t start = *at;
    *value = 0;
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
    if (!bilevel && (!pnmNumber(text, bytes, &at, &header->maxValue) || header->maxValue == 0 ||
                     header->maxValue > 65535)) {
        return false;
    }
    if (at >= bytes || !isPnmSpace(text[at])) return false;  // one blank ends the header
    header->dataStart = at + 1;
    return true;
}

}  // namespace

bool ilbmIsWhole(OxmHandle file) {
    uint64_t size = 0;
    uint8_t form[12];
    if (!platform::fileSize(file, &size) || !readAt(file, 0, form, sizeof form)) return false;
    if (std::memcmp(form, "FORM", 4) != 0 ||
        (std::memcmp(form + 8, "ILBM", 4) != 0 && std::memcmp(form + 8, "PBM ", 4) != 0)) {
        return false;
    }
    const uint64_t end = uint64_t(bigEndian32(form + 4)) + kChunkHead;
    if (end > size) return false;
    const bool chunky = std::memcmp(form + 8, "PBM ", 4) == 0;
    bool haveHeader = false;
    IlbmHeader bitmap;
    uint64_t at = sizeof form;
    while (at + kChunkHead <= end) {
        uint8_t head[kChunkHead];
        if (!readAt(file, at, head, kChunkHead)) return false;
        const uint64_t length = bigEndian32(head + 4);
        const uint64_t next = at + kChunkHead + length + (length & 1);
        if (at + kChunkHead + length > end) return false;
        if (std::memcmp(head, "BMHD", 4) == 0) {
            uint8_t header[kBitmapHeaderBytes];
            if (length < kBitmapHeaderBytes || !readAt(file, at + kChunkHead, header, kBitmapHeaderBytes)) {
                return false;
            }
            bitmap.width = bigEndian16(header);
            bitmap.height = bigEndian16(header + 2);
            bitmap.planes = header[8];
            bitmap.masking = header[9];
            bitmap.compression = header[10];
            if (!stillSizeIsSane(bitmap.width, bitmap.height)) return false;
            haveHeader = true;
        } else if (std::memcmp(head, "BODY", 4) == 0) {
            return haveHeader && ilbmBodyIsWhole(file, chunky, bitmap, at + kChunkHead, length);
        }
        at = next;
    }
    return false;
}

bool pcxIsWhole(OxmHandle file) {
    uint8_t header[kPcxHeaderBytes];
    uint64_t size = 0;
    if (!platform::fileSize(file, &size) || !readAt(file, 0, header, kPcxHeaderBytes) || header[0] != 0x0A) {
        return false;
    }
    const uint32_t xMin = littleEndian16(header + 4), yMin = littleEndian16(header + 6);
    const uint32_t xMax = littleEndian16(header + 8), yMax = littleEndian16(header + 10);
    if (xMax < xMin || yMax < yMin || !stillSizeIsSane(xMax - xMin + 1, yMax - yMin + 1)) return false;
    uint64_t needed = 0;
    if (!checkedMultiply(uint64_t(header[65]) * littleEndian16(header + 66), yMax - yMin + 1, &needed)) return false;
    if (header[2] != 1) return size - kPcxHeaderBytes >= needed;  // stored without runs

    uint64_t decoded = 0;
    bool runPending = false;
    // A run's count byte and its value byte must both be there.
    const bool read = scanBytes(file, kPcxHeaderBytes, size, [&](uint8_t b) {
        if (runPending) {
            runPending = false;
        } else if ((b & 0xC0) == 0xC0) {
            decoded += b & 0x3F;
            runPending = true;
        } else {
            decoded += 1;
        }
        return decoded < needed || runPending;
    });
    return read && decoded >= needed && !runPending;
}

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
        needed = (header.width + 7) / 8 * header.height;
    } else if (header.kind == 5 || header.kind == 6) {
        needed = samples * (header.maxValue > 255 ? 2 : 1);
    }
    return size - header.dataStart >= needed;
}

}  // namespace kit
}  // namespace oxm
