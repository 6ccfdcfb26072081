// What a test calls to arm a fault at the system seam (test builds only).
#ifndef OXMLIB2_PLATFORM_FAULT_CONTROL_H
#define OXMLIB2_PLATFORM_FAULT_CONTROL_H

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

}  // namespace platform
}  // namespace oxm

#endif
