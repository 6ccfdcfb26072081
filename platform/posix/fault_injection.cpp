// Armed faults for test builds: "the n-th call at this point from now fails,
// or moves at most k bytes". Only compiled with OXM_FAULT_INJECTION.
#include "fault_injection.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "fault_control.h"

namespace oxm {
namespace platform {
namespace {

struct Armed {
    std::atomic<int64_t> countdown{-1};   // calls to let through first; -1: disarmed
    std::atomic<int64_t> shortBytes{-1};  // -1: fail outright; else the bytes let through
    std::atomic<int64_t> times{0};        // armed calls in a row, from the first one on
};

Armed armed[static_cast<uint32_t>(FaultPoint::Count)];

std::atomic<RunHook> runHook{nullptr};
std::atomic<void*> runHookContext{nullptr};
struct Hold {
    std::mutex lock;
    std::condition_variable changed;
    FaultPoint point = FaultPoint::Count;  // Count: no hold armed
    int64_t countdown = -1;
    bool holding = false;  // a call has stopped and waits for the release
};

Hold hold;

// Counts down and reports whether this call is the armed one.
bool takeTurn(FaultPoint point, int64_t* shortBytes) {
    Armed& a = armed[static_cast<uint32_t>(point)];
    int64_t left = a.countdown.load();
    while (left >= 0) {
        if (a.countdown.compare_exchange_weak(left, left - 1)) {
            if (left != 0) return false;
            *shortBytes = a.shortBytes.load();
            // Re-arm for the next call while armed calls in a row remain.
            if (a.times.fetch_sub(1) > 1) a.countdown.store(0);
            return true;
        }
    }
    return false;
}

}  // namespace

void armFault(FaultPoint point, uint32_t callsToSkip, int64_t shortBytes, uint32_t times) {
    Armed& a = armed[static_cast<uint32_t>(point)];
    a.shortBytes.store(shortBytes);
    a.times.store(times);
    a.countdown.store(callsToSkip);
}

void disarmFaults() {
    for (Armed& a : armed) a.countdown.store(-1);
}

void setRunHook(RunHook hook, void* context) {
    runHookContext.store(context);
    runHook.store(hook);
}

void runFinished(bool read, uint64_t position, uint64_t bytes) {
    if (RunHook hook = runHook.load()) hook(runHookContext.load(), read, position, bytes);
}

void armHold(FaultPoint point, uint32_t callsToSkip) {
    std::lock_guard<std::mutex> guard(hold.lock);
    hold.point = point;
    hold.countdown = callsToSkip;
    hold.holding = false;
}

bool waitUntilHeld(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> guard(hold.lock);
    return hold.changed.wait_for(guard, bound, [] { return hold.holding; });
}

void releaseHold() {
    std::lock_guard<std::mutex> guard(hold.lock);
    hold.point = FaultPoint::Count;
    hold.countdown = -1;
    hold.changed.notify_all();
}

void holdIfArmed(FaultPoint point) {
    std::unique_lock<std::mutex> guard(hold.lock);
    if (hold.point != point || hold.countdown < 0) return;
    if (hold.countdown-- != 0) return;
    hold.holding = true;
    hold.changed.notify_all();
    hold.changed.wait(guard, [] { return hold.point == FaultPoint::Count; });
    hold.holding = false;
}

bool faultFires(FaultPoint point) {
    int64_t shortBytes = -1;
    return takeTurn(point, &shortBytes);
}

bool faultValue(FaultPoint point, int64_t* value) { return takeTurn(point, value); }

uint32_t faultLimit(FaultPoint point, uint32_t bytes, bool* ok) {
    int64_t shortBytes = -1;
    if (!takeTurn(point, &shortBytes)) return bytes;
    if (shortBytes < 0) {
        *ok = false;
        return 0;
    }
    return shortBytes < bytes ? static_cast<uint32_t>(shortBytes) : bytes;
}

}  // namespace platform
}  // namespace oxm
