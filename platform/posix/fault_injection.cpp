// Armed faults for test builds: "the n-th call at this point from now fails,
// or moves at most k bytes". Only compiled with OXM_FAULT_INJECTION.
#include "fault_injection.h"

#include <atomic>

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
