// What the tests of batched transfers ask the kernel: whether it gives
// io_uring rings at all.
#ifndef OXMLIB2_TESTS_RING_PROBE_H
#define OXMLIB2_TESTS_RING_PROBE_H

#include <dirent.h>
#include <linux/io_uring.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

namespace oxmtest {

inline bool kernelHasIoUring() {
    io_uring_params params{};
    const long fd = syscall(__NR_io_uring_setup, 1, &params);
    if (fd < 0) return false;
    close(static_cast<int>(fd));
    return true;
}

// Blocks of memory registered with this process's rings (and those it
// inherited), as the kernel lists them in each ring's fdinfo: a line
// "<slot>: 0x<address>/<bytes>" for each filled slot of the table. Read
// while no thread of the process is submitting or reaping.
inline int registeredBlocks() {
    int blocks = 0;
    DIR* d = ::opendir("/proc/self/fd");
    if (d == nullptr) return -1;
    while (struct dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        char target[256] = {};
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        if (::readlink(link.c_str(), target, sizeof target - 1) <= 0 || std::strstr(target, "io_uring") == nullptr) {
            continue;
        }
        std::ifstream info(std::string("/proc/self/fdinfo/") + e->d_name);
        std::string line;
        while (std::getline(info, line)) {
            const size_t colon = line.find(": 0x");
            if (colon != std::string::npos && line.find('/') != std::string::npos &&
                line.find_first_not_of(" 0123456789") == colon) {
                ++blocks;
            }
        }
    }
    ::closedir(d);
    return blocks;
}

}  // namespace oxmtest

#endif
