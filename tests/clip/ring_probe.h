// What the tests of batched transfers ask the kernel: whether it gives
// io_uring rings at all, and how many this process holds open.
#ifndef OXMLIB2_TESTS_RING_PROBE_H
#define OXMLIB2_TESTS_RING_PROBE_H

#include <cstring>
#include <dirent.h>
#include <linux/io_uring.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace oxmtest {

inline bool kernelHasIoUring() {
    io_uring_params params{};
    const long fd = syscall(__NR_io_uring_setup, 1, &params);
    if (fd < 0) return false;
    close(static_cast<int>(fd));
    return true;
}

inline int ringDescriptors() {
    int rings = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return -1;
    while (dirent* e = readdir(fds)) {
        char target[256] = {};
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::strstr(target, "io_uring") != nullptr) ++rings;
    }
    closedir(fds);
    return rings;
}

}  // namespace oxmtest

#endif
