#include "imagekit/kit_structure_checks.h"

#include <cstdint>
#include <cstring>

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
constexpr uint32_t kPcxReadChunk = 16 * 1024;

bool readAt(OxmHandle file, uint64_t position, void* buffer, uint32_t bytes) {
    uint32_t done = 0;
    return platform::seekFile(file, position) && platform::readFile(file, buffer, bytes, &done) && done == bytes;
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
    bool haveHeader = false;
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
            if (!stillSizeIsSane(bigEndian16(header), bigEndian16(header + 2))) return false;
            haveHeader = true;
        } else if (std::memcmp(head, "BODY", 4) == 0) {
            return haveHeader;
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

    uint8_t chunk[kPcxReadChunk];
    uint64_t decoded = 0;
    bool runPending = false;
    uint64_t at = kPcxHeaderBytes;
    // A run's count byte and its value byte must both be there.
    while ((decoded < needed || runPending) && at < size) {
        const uint32_t bytes = static_cast<uint32_t>(size - at < kPcxReadChunk ? size - at : kPcxReadChunk);
        if (!readAt(file, at, chunk, bytes)) return false;
        at += bytes;
        for (uint32_t k = 0; k < bytes && (decoded < needed || runPending); ++k) {
            if (runPending) {
                runPending = false;
            } else if ((chunk[k] & 0xC0) == 0xC0) {
                decoded += chunk[k] & 0x3F;
                runPending = true;
            } else {
                decoded += 1;
            }
        }
    }
    return decoded >= needed && !runPending;
}

}  // namespace kit
}  // namespace oxm
