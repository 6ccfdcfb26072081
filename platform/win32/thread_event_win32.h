// The event that a thread's waited-for overlapped calls signal: positioned
// transfers (file_io_win32.cpp) and batches moved without a queue
// (chunk_batch_win32.cpp). Each such call is done before the thread issues
// another, so one event a thread serves them all: it is made on the
// thread's first call and closed when the thread ends, instead of made and
// closed around every call. Threads never share it, since copies of a clip
// may use one handle on several threads at once.
#ifndef OXMLIB2_PLATFORM_THREAD_EVENT_WIN32_H
#define OXMLIB2_PLATFORM_THREAD_EVENT_WIN32_H

#include <windows.h>

namespace oxm {
namespace platform {

// The one owner of a thread's event.
class ThreadEvent {
public:
    ThreadEvent() = default;
    ThreadEvent(const ThreadEvent&) = delete;
    ThreadEvent& operator=(const ThreadEvent&) = delete;
    ~ThreadEvent() {
        if (event_ != nullptr) CloseHandle(event_);
    }

    // The event, unsignalled, for the next call; null when the system makes
    // none (GetLastError says why), and asked again the next time.
    HANDLE ready() {
        if (event_ == nullptr) {
            event_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        } else {
            ResetEvent(event_);
        }
        return event_;
    }

private:
    HANDLE event_ = nullptr;
};

// The calling thread's event, ready for one call (see ThreadEvent::ready).
inline HANDLE threadEvent() {
    thread_local ThreadEvent event;
    return event.ready();
}

}  // namespace platform
}  // namespace oxm

#endif
