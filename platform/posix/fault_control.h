// What a test calls to arm a fault at the system seam (test builds only).
#ifndef OXMLIB2_PLATFORM_FAULT_CONTROL_H
#define OXMLIB2_PLATFORM_FAULT_CONTROL_H

#include <chrono>
#include <cstdint>

#include "fault_injection.h"

namespace oxm {
namespace platform {

// The call at `point` after `callsToSkip` more calls fails (shortBytes < 0),
// or, for reads and writes, moves at most `shortBytes` bytes and succeeds;
// so do the `times` - 1 calls right after it.
void armFault(FaultPoint point, uint32_t callsToSkip, int64_t shortBytes = -1, uint32_t times = 1);
void disarmFaults();

// Called each time a run of a batched transfer has come back and its chunks
// are finished (on whichever thread settled it); null to stop.
using RunHook = void (*)(void* context, bool read, uint64_t position, uint64_t bytes);
void setRunHook(RunHook hook, void* context);
// A test that must know another thread is inside the library at a given
// place, and keep it there while it checks what others can do meanwhile,
// arms a hold: the call at `point` after `callsToSkip` more calls stops
// before it does anything and goes on only after releaseHold(). One hold at
// a time.
void armHold(FaultPoint point, uint32_t callsToSkip);
// Returns once the held call has stopped; false when none stopped within
// `bound` (a bound for a broken build, never part of the ordering).
bool waitUntilHeld(std::chrono::milliseconds bound);
// Lets the held call go on, or disarms a hold that took no call yet.
void releaseHold();

}  // namespace platform
}  // namespace oxm

#endif
