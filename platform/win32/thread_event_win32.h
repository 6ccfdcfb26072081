// The event that a thread's waited-for overlapped calls signal: positioned
// transfers (file_io_win32.cpp) and batches moved without a queue
// (chunk_batch_win32.cpp). Each such call is done before the thread issues
// another, so one event a thread serves them all: it is made on the
// thread's first call and closed when the thread ends, instead of made and
// closed around every call. Threads never share it, since copies of a clip
// may use one handle on several threads at once.
//
// The events live in a fiber-local slot whose callback closes them, not in
// a C++ thread_local with a destructor: the compiler's run time keeps a DLL
// loaded for as long as any thread has such a destructor pending, so the
// library could no longer be unloaded by a thread that had moved a byte.
// The slot is taken when the library is loaded and freed when it is
// unloaded, which closes the event of every thread still alive.
#ifndef OXMLIB2_PLATFORM_THREAD_EVENT_WIN32_H
#define OXMLIB2_PLATFORM_THREAD_EVENT_WIN32_H

#include <windows.h>

namespace oxm {
namespace platform {

// Closes the event a thread leaves in the slot: called by the system when
// the thread ends, and for each thread's event when the slot is freed.
inline VOID WINAPI closeThreadEvent(PVOID event) {
    if (event != nullptr) CloseHandle(static_cast<HANDLE>(event));
}

// The slot, constant-initialised: a call before the library's load or after
// its unload finds none and fails instead of touching a freed slot.
inline DWORD threadEventSlot = FLS_OUT_OF_INDEXES;

// The one owner of the slot, from the library's load to its unload.
struct ThreadEventSlotLifetime {
    ThreadEventSlotLifetime() { threadEventSlot = FlsAlloc(closeThreadEvent); }
    ~ThreadEventSlotLifetime() {
        const DWORD slot = threadEventSlot;
        threadEventSlot = FLS_OUT_OF_INDEXES;
        if (slot != FLS_OUT_OF_INDEXES) FlsFree(slot);
    }
    ThreadEventSlotLifetime(const ThreadEventSlotLifetime&) = delete;
    ThreadEventSlotLifetime& operator=(const ThreadEventSlotLifetime&) = delete;
};
inline ThreadEventSlotLifetime threadEventSlotLifetime;

// The calling thread's event, unsignalled, for one overlapped call; null
// when there is none (GetLastError says why), and asked for again the next
// time.
inline HANDLE threadEvent() {
    const DWORD slot = threadEventSlot;
    if (slot == FLS_OUT_OF_INDEXES) {
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return nullptr;
    }
    HANDLE event = static_cast<HANDLE>(FlsGetValue(slot));
    if (event != nullptr) {
        ResetEvent(event);
        return event;
    }
    event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) return nullptr;
    if (!FlsSetValue(slot, event)) {
        const DWORD why = GetLastError();
        CloseHandle(event);
        SetLastError(why);
        return nullptr;
    }
    return event;
}

}  // namespace platform
}  // namespace oxm

#endif
