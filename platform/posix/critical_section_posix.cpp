// Critical sections as recursive pthread mutexes.
#include "sync.h"

#include <cstdlib>
#include <ctime>

namespace oxm {
namespace platform {

CriticalSection::CriticalSection() {
    pthread_mutexattr_t attributes;
    // A lock that cannot be set up would leave every caller unprotected;
    // there is no error path here, as there is none for a critical section.
    if (pthread_mutexattr_init(&attributes) != 0) std::abort();
    if (pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) != 0 ||
        pthread_mutex_init(&mutex, &attributes) != 0) {
        std::abort();
    }
    pthread_mutexattr_destroy(&attributes);
}

CriticalSection::~CriticalSection() { pthread_mutex_destroy(&mutex); }

void CriticalSection::enter() { pthread_mutex_lock(&mutex); }

bool CriticalSection::tryEnter() { return pthread_mutex_trylock(&mutex) == 0; }

void CriticalSection::leave() { pthread_mutex_unlock(&mutex); }

// Half a millisecond: short beside any wait worth polling for (an entry's
// call), long enough not to burn a processor through a long one.
void pause() {
    const timespec moment{0, 500000};
    nanosleep(&moment, nullptr);
}

}  // namespace platform
}  // namespace oxm
