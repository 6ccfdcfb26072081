// Test builds can make the next calls at the system seam fail or come up
// short. The library proper is built without OXM_FAULT_INJECTION, where every
// check below folds away to nothing.
#ifndef OXMLIB2_PLATFORM_FAULT_INJECTION_H
#define OXMLIB2_PLATFORM_FAULT_INJECTION_H

#include <cstdint>

namespace oxm {
namespace platform {

enum class FaultPoint : uint32_t { Open, Seek, Read, Write, Truncate, PageAlloc, Count };

#ifdef OXM_FAULT_INJECTION
// True when the armed fault for this point fires now (armed through fault_control.h).
bool faultFires(FaultPoint point);
// The bytes a read or write may move: `bytes`, or fewer when a short transfer
// is armed; `*ok` becomes false when the call is to fail outright.
uint32_t faultLimit(FaultPoint point, uint32_t bytes, bool* ok);
#else
inline bool faultFires(FaultPoint) { return false; }
inline uint32_t faultLimit(FaultPoint, uint32_t bytes, bool*) { return bytes; }
#endif

}  // namespace platform
}  // namespace oxm

#endif
