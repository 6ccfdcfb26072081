// One positioned read or write on a descriptor, as pread and pwrite, that
// also takes what an unbuffered (O_DIRECT) descriptor refuses: a position,
// a size or memory off its alignment. A clip opened by name keeps one
// descriptor, unbuffered where the device allows it, for its whole-sector
// frame transfers and for the few bytes of headers and samples alike.
#ifndef OXMLIB2_PLATFORM_POSITIONED_IO_H
#define OXMLIB2_PLATFORM_POSITIONED_IO_H

#include <cstddef>
#include <sys/types.h>

namespace oxm {
namespace platform {

// As pread: the bytes read (0 at the end of the file), or -1 with errno.
// An unbuffered descriptor's refusal is met by reading the aligned span
// around the bytes into aligned memory and copying them out.
ssize_t readPositioned(int fd, void* buffer, size_t bytes, off_t position);
// As pwrite. An unbuffered descriptor's refusal is met by writing through
// the page cache: the descriptor is buffered for the length of the write
// (its other users' transfers meanwhile go through the cache too, which
// Linux keeps coherent with unbuffered ones), then unbuffered again. No
// sector is read and written back, so bytes beside the write that others
// write meanwhile are never lost.
ssize_t writePositioned(int fd, const void* buffer, size_t bytes, off_t position);

}  // namespace platform
}  // namespace oxm

#endif
