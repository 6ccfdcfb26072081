#include "imagekit/kit_seam_file.h"

#include <cstdio>
#include <new>

#include "file_io.h"

namespace oxm {
namespace kit {
namespace {

// The seam moves at most 32 bits' worth a call; a reader may ask for more.
constexpr uint32_t kLargestSeamRead = 1u << 30;

}  // namespace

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
    if ((offset < 0 && landing > base) || (offset > 0 && landing < base) ||
        landing > static_cast<uint64_t>(INT64_MAX)) {
        return false;
    }
    *target = landing;
    return true;
}

bool rewindSeam(SeamFile* seam, OxmHandle file) {
    *seam = SeamFile{file, 0};
    return true;
}

uint64_t readSeam(SeamFile* seam, void* buffer, uint64_t bytes) {
    auto* at = static_cast<uint8_t*>(buffer);
    uint64_t moved = 0;
    while (moved < bytes) {
        const uint64_t left = bytes - moved;
        const uint32_t wanted = left < kLargestSeamRead ? static_cast<uint32_t>(left) : kLargestSeamRead;
        uint32_t done = 0;
        if (!platform::readAt(seam->file, seam->position + moved, at + moved, wanted, &done)) done = 0;
        moved += done;
        if (done < wanted) break;
    }
    seam->position += moved;
    return moved;
}

bool seekSeam(SeamFile* seam, int64_t offset, int origin) {
    uint64_t end = 0, target = 0;
    if ((origin == SEEK_END && !platform::fileSize(seam->file, &end)) ||
        !seekTarget(seam->position, end, offset, origin, &target)) {
        return false;
    }
    seam->position = target;
    return true;
}

bool readWholeFile(OxmHandle file, uint64_t limit, std::string* bytes) {
    uint64_t size = 0;
    SeamFile seam;
    if (!platform::fileSize(file, &size) || size > limit || size >= SIZE_MAX || !rewindSeam(&seam, file)) {
        return false;
    }
    try {
        bytes->resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return size == 0 || readSeam(&seam, &(*bytes)[0], size) == size;
}

}  // namespace kit
}  // namespace oxm
