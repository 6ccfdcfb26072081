// Room for some bytes that end right where a page begins that can be
// neither read nor written, so a row that reads or writes past them faults.
// POSIX only (mmap, mprotect); STILLTEST_HAS_FENCED_BYTES says it exists.
#ifndef OXMLIB2_TESTS_STILL_FENCED_BYTES_H
#define OXMLIB2_TESTS_STILL_FENCED_BYTES_H

#if defined(__unix__) || defined(__APPLE__)
#define STILLTEST_HAS_FENCED_BYTES 1

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace stilltest {

class FencedBytes {
public:
    explicit FencedBytes(size_t bytes) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        usable_ = (bytes + page - 1) / page * page;
        total_ = usable_ + page;
        void* base = mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
        base_ = static_cast<uint8_t*>(base);
        if (mprotect(base_ + usable_, page, PROT_NONE) != 0) {
            munmap(base_, total_);
            throw std::runtime_error("mprotect failed");
        }
    }
    ~FencedBytes() { munmap(base_, total_); }
    FencedBytes(const FencedBytes&) = delete;
    FencedBytes& operator=(const FencedBytes&) = delete;

    uint8_t* endingAtFence(size_t bytes) { return base_ + usable_ - bytes; }

private:
    uint8_t* base_ = nullptr;
    size_t usable_ = 0;
    size_t total_ = 0;
};

}  // namespace stilltest

#endif

#endif
