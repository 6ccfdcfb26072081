#include "positioned_io.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace oxm {
namespace platform {
namespace {

// The alignment a read around the bytes keeps: the largest logical sector
// an unbuffered descriptor is ever opened on, and a page of memory.
constexpr off_t kAround = 4096;

bool unbuffered(int fd) {
#ifdef O_DIRECT
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && (flags & O_DIRECT) != 0;
#else
    (void)fd;
    return false;
#endif
}

struct AlignedBlock {
    void* memory = nullptr;
    ~AlignedBlock() { std::free(memory); }
};

ssize_t readAround(int fd, void* buffer, size_t bytes, off_t position) {
    const off_t start = position - position % kAround;
    const uint64_t end = (static_cast<uint64_t>(position) + bytes + kAround - 1) / kAround * kAround;
    const size_t span = static_cast<size_t>(end - static_cast<uint64_t>(start));
    AlignedBlock block;
    if (::posix_memalign(&block.memory, static_cast<size_t>(kAround), span) != 0) {
        errno = ENOMEM;
        return -1;
    }
    auto* into = static_cast<unsigned char*>(block.memory);
    size_t got = 0;
    while (got < span) {
        const ssize_t n = ::pread(fd, into + got, span - got, start + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        got += static_cast<size_t>(n);
        // The end of the file: an unbuffered read stops short there, and
        // nothing after it may start off the alignment.
        if (n == 0 || got % kAround != 0) break;
    }
    const size_t skip = static_cast<size_t>(position - start);
    const size_t out = got > skip ? (got - skip < bytes ? got - skip : bytes) : 0;
    std::memcpy(buffer, into + skip, out);
    return static_cast<ssize_t>(out);
}

#ifdef O_DIRECT
// Another user of the descriptor (a copy of the clip on another thread, or
// a child sharing it) may turn buffering off between our turning it on and
// the write; the write is then refused again and tried again.
constexpr int kBufferedTries = 16;

ssize_t writeBuffered(int fd, const void* buffer, size_t bytes, off_t position) {
    for (int t = 0; t < kBufferedTries; ++t) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags == -1) return -1;
        const bool turned = (flags & O_DIRECT) != 0;
        if (turned && ::fcntl(fd, F_SETFL, flags & ~O_DIRECT) != 0) return -1;
        const ssize_t n = ::pwrite(fd, buffer, bytes, position);
        const int error = errno;
        if (turned) {
            const int now = ::fcntl(fd, F_GETFL);
            if (now != -1) (void)::fcntl(fd, F_SETFL, now | O_DIRECT);
        }
        errno = error;
        if (n >= 0 || error != EINVAL || !unbuffered(fd)) return n;
    }
    return -1;
}
#endif

}  // namespace

ssize_t readPositioned(int fd, void* buffer, size_t bytes, off_t position) {
    const ssize_t n = ::pread(fd, buffer, bytes, position);
    if (n >= 0 || errno != EINVAL || !unbuffered(fd)) return n;
    return readAround(fd, buffer, bytes, position);
}

ssize_t writePositioned(int fd, const void* buffer, size_t bytes, off_t position) {
    const ssize_t n = ::pwrite(fd, buffer, bytes, position);
#ifdef O_DIRECT
    if (n < 0 && errno == EINVAL && unbuffered(fd)) return writeBuffered(fd, buffer, bytes, position);
#endif
    return n;
}

}  // namespace platform
}  // namespace oxm
