// The bytes of one file the kit reads, held as they are first needed: a
// header read takes what it looks at, the pixel read of the same file takes
// the rest, and no byte is fetched from the file twice. Every call returns
// why it failed: the file's or memory's failure, or for bytes past the end
// of the file a refusal that names no cause (the reader that asked knows
// what was missing).
#ifndef OXMLIB2_PLATFORM_KIT_BYTES_H
#define OXMLIB2_PLATFORM_KIT_BYTES_H

#include <cstdint>
#include <vector>

#include "image_kit.h"

namespace oxm {
namespace kit {

class KitBytes {
public:
    // `source` outlives the held bytes.
    explicit KitBytes(Source& source);
    KitBytes(const KitBytes&) = delete;
    KitBytes& operator=(const KitBytes&) = delete;

    uint64_t size() const { return fileBytes; }
    // Where the bytes come from (a reader asks it for a companion file).
    Source& source() { return file; }

    // `length` bytes at `offset`, held, into `*bytes` (valid until more
    // bytes are held).
    Failure range(uint64_t offset, uint64_t length, const uint8_t** bytes);
    // The whole file, when it holds bytes and at most `limit` of them.
    Failure whole(uint64_t limit, const uint8_t** bytes);
    // Copies up to `wanted` bytes at `position` (fewer at the end of the
    // file, none past it) into `out`, their count into `*copied`.
    Failure copy(uint64_t position, void* out, uint64_t wanted, uint64_t* copied);
    // `length` bytes at `offset` into `out`: the held ones copied, the others
    // read from the file into `out` alone (for pixels stored as they are
    // wanted, which need no second copy).
    Failure copyOut(uint64_t offset, uint64_t length, uint8_t* out);
    // The first min(size, `room`) bytes, their count into `*count`.
    Failure prefix(uint64_t room, const uint8_t** bytes, uint64_t* count);

private:
    // The first `end` bytes, read from the file where not yet held.
    Failure hold(uint64_t end);

    Source& file;
    const uint64_t fileBytes;
    std::vector<uint8_t> held;
};

// Where a seek of `offset` from `origin` (SEEK_SET, SEEK_CUR or SEEK_END)
// lands; false for a place before the start or one no file offset can name.
bool seekTarget(uint64_t position, uint64_t end, int64_t offset, int origin, uint64_t* target);

}  // namespace kit
}  // namespace oxm

#endif
