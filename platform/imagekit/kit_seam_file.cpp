/*
 * Wraps the platform's file calls for the kit: the file's size, a read of an exact number of bytes
 * at a position done in chunks the seam can move, and the arithmetic of a seek.
 */
#include "imagekit/kit_seam_file.h"

#include <cstdio>

#include "file_io.h"

namespace oxm {
namespace kit {
namespace {

// The seam moves at most 32 bits' worth a call.
constexpr uint32_t kLargestSeamRead = 1u << 30;

}  // namespace

bool seamFileSize(OxmHandle file, uint64_t* size) { return platform::fileSize(file, size); }

bool readSeamAt(OxmHandle file, uint64_t position, void* buffer, uint64_t bytes) {
    auto* at = static_cast<uint8_t*>(buffer);
    uint64_t moved = 0;
    while (moved < bytes) {
        const uint64_t left = bytes - moved;
        const uint32_t wanted = left < kLargestSeamRead ? static_cast<uint32_t>(left) : kLargestSeamRead;
        uint32_t done = 0;
        // A call that fails or moves fewer bytes than asked ends the whole read with false; bytes
        // already copied stay in the buffer.
        if (!platform::readAt(file, position + moved, at + moved, wanted, &done) || done != wanted) return false;
        moved += done;
    }
    return true;
}

bool seekTarget(uint64_t position, uint64_t end, int64_t offset, int origin, uint64_t* target) {
    uint64_t base = 0;
    if (origin == SEEK_CUR) {
        base = position;
    } else if (origin == SEEK_END) {
        base = end;
    } else if (origin != SEEK_SET) {
        return false;
    }
    // Unsigned, so that a hostile offset wraps instead of overflowing.
    const uint64_t landing = base + static_cast<uint64_t>(offset);
    // A negative offset must land below its base and a positive one above it. For example, base 10
    // with offset -20 wraps to a value above 10 and is refused. A landing past `end` is not
    // refused.
    if ((offset < 0 && landing > base) || (offset > 0 && landing < base) ||
        landing > static_cast<uint64_t>(INT64_MAX)) {
        return false;
    }
    *target = landing;
    return true;
}

}  // namespace kit
}  // namespace oxm
