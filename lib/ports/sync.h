// The library's locks: recursive, so a thread that holds one may take it
// again without blocking itself. A Windows build backs them with
// critical sections; the POSIX build lives in platform/posix.
#ifndef OXMLIB2_PORTS_SYNC_H
#define OXMLIB2_PORTS_SYNC_H

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace oxm {
namespace platform {

class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter();
    // Takes the lock when no other thread holds it; never waits.
    bool tryEnter();
    void leave();

private:
#if defined(_WIN32)
    CRITICAL_SECTION section;
#else
    pthread_mutex_t mutex;
#endif
};

// Lets other threads run for a moment: for a wait that polls a count that
// another thread lowers when its work ends.
void pause();

// Holds a lock for the life of a scope, also when an error unwinds it.
class LockGuard {
public:
    explicit LockGuard(CriticalSection& lock) : held(lock) { held.enter(); }
    ~LockGuard() { held.leave(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    CriticalSection& held;
};

}  // namespace platform
}  // namespace oxm

#endif
