// The id is kept in a page of its own that the kernel hands a child of
// fork zero-filled (MADV_WIPEONFORK). That holds for every kind of fork,
// also one that runs no fork handlers (_Fork, a raw clone), which a handler
// registered with pthread_atfork would miss, leaving the child with its
// parent's id and so its parent's rings. A child finds the page empty and
// asks the system once. Where the kernel cannot wipe a page (before Linux
// 4.14) every call asks the system.
//
// The page is made on the first call and kept until the process ends, as
// the rings whose owner it tells are.
#include "this_process.h"

#include <atomic>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace oxm {
namespace platform {

namespace {

struct ProcessMark {
    std::atomic<pid_t> id{0};  // 0: not asked yet in this process
};

ProcessMark* makeMark() {
#if defined(MADV_WIPEONFORK)
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page < static_cast<long>(sizeof(ProcessMark))) return nullptr;
    void* room = ::mmap(nullptr, static_cast<size_t>(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return nullptr;
    if (::madvise(room, static_cast<size_t>(page), MADV_WIPEONFORK) != 0) {
        ::munmap(room, static_cast<size_t>(page));
        return nullptr;
    }
    return new (room) ProcessMark;
#else
    return nullptr;
#endif
}

}  // namespace

pid_t thisProcess() {
    static ProcessMark* const mark = makeMark();
    if (mark == nullptr) return ::getpid();
    pid_t id = mark->id.load(std::memory_order_relaxed);
    if (id == 0) {
        // Threads that race here all store the same id.
        id = ::getpid();
        mark->id.store(id, std::memory_order_relaxed);
    }
    return id;
}

}  // namespace platform
}  // namespace oxm
