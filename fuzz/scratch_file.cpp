#include "scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace oxmfuzz {

std::string scratchPath(const char* stem, const char* extension) {
    const char* dir = std::getenv("OXM_FUZZ_DIR");
    return std::string(dir != nullptr ? dir : "/dev/shm") + "/oxm-fuzz-" + stem + "-" + std::to_string(::getpid()) +
           "." + extension;
}

bool writeScratch(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && done == size;
}

}  // namespace oxmfuzz
