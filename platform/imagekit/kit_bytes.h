// The bytes of one file the kit reads, held as they are first needed: a
// header read takes what it looks at, the pixel read of the same file takes
// the rest, and no byte is fetched from the file twice.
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

    // The file's size; false (with a noted cause) when it cannot be had.
    bool open();
    uint64_t size() const { return fileBytes; }
    // Where the bytes come from (a reader asks it for a companion file).
    Source& source() { return file; }

    // The first `end` bytes, read from the file where not yet held; false
    // past the end of the file or when a read fails.
    bool hold(uint64_t end);
    // `length` bytes at `offset`, held; null when they are not all there.
    const uint8_t* range(uint64_t offset, uint64_t length);
    // The whole file, when it is at most `limit` bytes.
    const uint8_t* whole(uint64_t limit);
    // Copies up to `wanted` bytes at `position` (fewer at the end of the
    // file) into `out`; the bytes copied, 0 when none can be.
    uint64_t copy(uint64_t position, void* out, uint64_t wanted);
    // `length` bytes at `offset` into `out`: the held ones copied, the others
    // read from the file into `out` alone (for pixels stored as they are
    // wanted, which need no second copy).
    bool copyOut(uint64_t offset, uint64_t length, uint8_t* out);
    // The first min(size, `room`) bytes.
    const uint8_t* prefix(uint64_t room, uint64_t* held);

private:
    Source& file;
    uint64_t fileBytes = 0;
    bool opened = false;
    std::vector<uint8_t> held;
};

// Where a seek of `offset` from `origin` (SEEK_SET, SEEK_CUR or SEEK_END)
// lands; false for a place before the start or one no file offset can name.
bool seekTarget(uint64_t position, uint64_t end, int64_t offset, int origin, uint64_t* target);

}  // namespace kit
}  // namespace oxm

#endif
