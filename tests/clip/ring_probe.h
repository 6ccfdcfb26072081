// What the tests of batched transfers ask the kernel: whether it gives
// io_uring rings at all.
#ifndef OXMLIB2_TESTS_RING_PROBE_H
#define OXMLIB2_TESTS_RING_PROBE_H

#include <linux/io_uring.h>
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

}  // namespace oxmtest

#endif
