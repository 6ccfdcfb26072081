// The steps of a batched chunk transfer that both systems share: the checks
// and the fault-injection turn a chunk takes before it moves, in the order
// readAt and writeAt take theirs, and its ending. Only the system's codes
// differ.
#ifndef OXMLIB2_PLATFORM_CHUNK_STEPS_H
#define OXMLIB2_PLATFORM_CHUNK_STEPS_H

#include <cstdint>

#include "chunk_batch.h"
#include "fault_injection.h"

namespace oxm {
namespace platform {

// The system's codes for the reasons the seam gives itself.
struct ChunkCodes {
    SystemError noHandle;
    SystemError badPosition;
    SystemError injected;  // an injected fault looks like a failing device
    SystemError full;      // a write cut short: the disk is full
};

inline void failChunk(Chunk& c, SystemError code) {
    c.ok = false;
    c.error = code;
}

// The end of a chunk that moved all it was allowed to.
inline void succeedChunk(Chunk& c, const ChunkCodes& codes) {
    c.ok = !c.cut;
    c.error = c.cut ? codes.full : 0;
}

// Clears the chunk's results and takes its checks and fault turn. False
// when it is finished already: refused before moving.
inline bool prepareChunk(bool haveHandle, Transfer kind, Chunk& c, const ChunkCodes& codes) {
    c.moved = 0;
    c.ok = false;
    c.error = 0;
    c.cut = false;
    c.inFlight = false;
    c.allowed = 0;
    if (!haveHandle) return (failChunk(c, codes.noHandle), false);
    if (c.position > static_cast<uint64_t>(INT64_MAX) - c.bytes) return (failChunk(c, codes.badPosition), false);
    bool ok = true;
    const uint32_t allowed = faultLimit(kind == Transfer::Read ? FaultPoint::Read : FaultPoint::Write, c.bytes, &ok);
    if (!ok) return (failChunk(c, codes.injected), false);
    c.allowed = allowed;
    c.cut = kind == Transfer::Write && allowed < c.bytes;
    return true;
}

}  // namespace platform
}  // namespace oxm

#endif
