#include "imagekit/kit_bytes.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/checked_size.h"
#include "base/failure.h"
#include "imagekit/kit_report.h"

namespace oxm {
namespace kit {
namespace {

constexpr uint64_t kHeaderRoom = 64u << 10;

}  // namespace

KitBytes::KitBytes(Source& source) : file(source), fileBytes(source.size()) {}

Failure KitBytes::hold(uint64_t end) {
    if (end <= held.size()) return Failure{};
    if (end > fileBytes || end >= SIZE_MAX) return unexplained();
    const uint64_t start = held.size();
    // Reads ahead, doubling what is held (64 KiB at first), so that a reader
    // asking for a few bytes at a time costs few reads of the file.
    uint64_t ahead = start * 2 > kHeaderRoom ? start * 2 : kHeaderRoom;
    if (ahead > fileBytes) ahead = fileBytes;
    const uint64_t newEnd = end > ahead ? end : ahead;
    try {
        // Headers come in small reads that should not move what is held;
        // past them the rest of the file is wanted as a rule: one allocation
        // of its size, not a string of growing copies.
        held.reserve(static_cast<size_t>(newEnd > kHeaderRoom ? fileBytes : newEnd));
        held.resize(static_cast<size_t>(newEnd));
    } catch (const std::bad_alloc&) {
        held.resize(static_cast<size_t>(start));
        return makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "no memory for %llu bytes of the file",
                       static_cast<unsigned long long>(newEnd));
    }
    const Failure read = file.readAt(start, held.data() + start, newEnd - start);
    if (!read.ok()) held.resize(static_cast<size_t>(start));
    return read;
}

Failure KitBytes::range(uint64_t offset, uint64_t length, const uint8_t** bytes) {
    uint64_t end = 0;
    if (!checkedAdd(offset, length, &end)) return unexplained();
    const Failure read = hold(end);
    if (read.ok()) *bytes = held.data() + offset;
    return read;
}

Failure KitBytes::copyOut(uint64_t offset, uint64_t length, uint8_t* out) {
    uint64_t end = 0;
    if (!checkedAdd(offset, length, &end) || end > fileBytes) return unexplained();
    // What is held already is copied; the rest comes from the file straight
    // into `out`, without being held.
    uint64_t done = 0;
    if (offset < held.size()) {
        done = held.size() - offset < length ? held.size() - offset : length;
        std::memcpy(out, held.data() + offset, static_cast<size_t>(done));
    }
    return done < length ? file.readAt(offset + done, out + done, length - done) : Failure{};
}

Failure KitBytes::copy(uint64_t position, void* out, uint64_t wanted, uint64_t* copied) {
    *copied = 0;
    if (position >= fileBytes) return Failure{};
    const uint64_t left = fileBytes - position;
    const uint64_t count = wanted < left ? wanted : left;
    const uint8_t* at = nullptr;
    const Failure read = range(position, count, &at);
    if (!read.ok()) return read;
    std::memcpy(out, at, static_cast<size_t>(count));
    *copied = count;
    return read;
}

Failure KitBytes::whole(uint64_t limit, const uint8_t** bytes) {
    // An empty file holds no bytes to hand over.
    if (fileBytes == 0 || fileBytes > limit) return unexplained();
    return range(0, fileBytes, bytes);
}

Failure KitBytes::prefix(uint64_t room, const uint8_t** bytes, uint64_t* count) {
    const uint64_t wanted = fileBytes < room ? fileBytes : room;
    const Failure read = range(0, wanted, bytes);
    if (read.ok()) *count = wanted;
    return read;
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
    if ((offset < 0 && landing > base) || (offset > 0 && landing < base) ||
        landing > static_cast<uint64_t>(INT64_MAX)) {
        return false;
    }
    *target = landing;
    return true;
}

}  // namespace kit
}  // namespace oxm
