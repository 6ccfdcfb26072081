// Test builds can make the next calls at the system seam fail or come up
// short. The library proper is built without OXM_FAULT_INJECTION, where every
// check below folds away to nothing.
#ifndef OXMLIB2_PLATFORM_FAULT_INJECTION_H
#define OXMLIB2_PLATFORM_FAULT_INJECTION_H

#include <cstdint>

namespace oxm {
namespace platform {

// Open: openFile, and makeUnbuffered in its place. Read, Write: readAt, writeAt. Resize: setFileSize.
// Size: fileSize. Alignment: directAlignment, where an armed "short" value
// is the alignment the file then reports. PageAlloc: allocatePages.
// Register: registerChunkMemory, refused as the locked-memory limit would.
enum class FaultPoint : uint32_t { Open, Read, Write, Resize, Size, Alignment, PageAlloc, Register, Count };

#ifdef OXM_FAULT_INJECTION
// True when the armed fault for this point fires now (armed through fault_control.h).
bool faultFires(FaultPoint point);
// The bytes a read or write may move: `bytes`, or fewer when a short transfer
// is armed; `*ok` becomes false when the call is to fail outright.
uint32_t faultLimit(FaultPoint point, uint32_t bytes, bool* ok);
// Whether an armed fault fires now, and the value armed with it (-1: fail).
bool faultValue(FaultPoint point, int64_t* value);
// Tells the test's hook that a run of a batch has come back and each of its
// chunks is finished: the way tests stand in for another process at a
// chosen moment between a batch's runs.
void runFinished(bool read, uint64_t position, uint64_t bytes);
// Stops the calling thread here while a hold armed for this point takes it.
void holdIfArmed(FaultPoint point);
#else
inline void runFinished(bool, uint64_t, uint64_t) {}
inline bool faultFires(FaultPoint) { return false; }
inline uint32_t faultLimit(FaultPoint, uint32_t bytes, bool*) { return bytes; }
inline bool faultValue(FaultPoint, int64_t*) { return false; }
inline void holdIfArmed(FaultPoint) {}
#endif

}  // namespace platform
}  // namespace oxm

#endif
