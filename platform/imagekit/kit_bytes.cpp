#include "imagekit/kit_bytes.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/checked_size.h"
#include "base/last_error.h"
#include "imagekit/kit_seam_file.h"

namespace oxm {
namespace kit {
namespace {

constexpr uint64_t kHeaderRoom = 64u << 10;

}  // namespace

KitBytes::KitBytes(OxmHandle handle) : file(handle) {}

bool KitBytes::open() {
    if (opened) return true;
    if (file == OXM_NO_HANDLE || !seamFileSize(file, &fileBytes)) {
        noteCause("the size of the file cannot be read");
        return false;
    }
    opened = true;
    return true;
}

bool KitBytes::hold(uint64_t end) {
    if (!open()) return false;
    if (end <= held.size()) return true;
    if (end > fileBytes || end >= SIZE_MAX) return false;
    const uint64_t start = held.size();
    try {
        // Headers come in small reads that should not move what is held;
        // past them the rest of the file is wanted as a rule: one allocation
        // of its size, not a string of growing copies.
        const uint64_t headerRoom = fileBytes < kHeaderRoom ? fileBytes : kHeaderRoom;
        held.reserve(static_cast<size_t>(end > kHeaderRoom ? fileBytes : headerRoom));
        held.resize(static_cast<size_t>(end));
    } catch (const std::bad_alloc&) {
        held.resize(static_cast<size_t>(start));
        noteCause("no memory for %llu bytes of the file", static_cast<unsigned long long>(end));
        return false;
    }
    if (!readSeamAt(file, start, held.data() + start, end - start)) {
        held.resize(static_cast<size_t>(start));
        noteCause("the file cannot be read");
        return false;
    }
    return true;
}

const uint8_t* KitBytes::range(uint64_t offset, uint64_t length) {
    uint64_t end = 0;
    if (!checkedAdd(offset, length, &end) || !hold(end)) return nullptr;
    return held.data() + offset;
}

uint64_t KitBytes::copy(uint64_t position, void* out, uint64_t wanted) {
    if (!open() || position >= fileBytes) return 0;
    const uint64_t left = fileBytes - position;
    const uint64_t count = wanted < left ? wanted : left;
    const uint8_t* at = range(position, count);
    if (at == nullptr) return 0;
    std::memcpy(out, at, static_cast<size_t>(count));
    return count;
}

const uint8_t* KitBytes::whole(uint64_t limit) {
    if (!open() || fileBytes > limit || !hold(fileBytes)) return nullptr;
    return held.data();
}

const uint8_t* KitBytes::prefix(uint64_t room, uint64_t* count) {
    if (!open()) return nullptr;
    const uint64_t wanted = fileBytes < room ? fileBytes : room;
    if (!hold(wanted)) return nullptr;
    *count = wanted;
    return held.data();
}

}  // namespace kit
}  // namespace oxm
