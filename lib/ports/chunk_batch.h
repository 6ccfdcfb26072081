// Batches of whole-chunk transfers on one file: the chunks of a frame go to
// the system together and are waited for together, so that the device sees
// them at once instead of one after another. Each chunk ends with its own
// count and its own success or reason, exactly as readAt or writeAt on it
// alone would have ended (fault injection included).
//
// A queue belongs to one clip object, which uses it from one thread at a
// time; the object may move to another thread between calls, and chunks
// started on one thread may be awaited on another. On Linux the queue is a
// light record in its owner's room that borrows the ring of the thread that
// first used it, one of the rings the whole process shares (each ring with
// its own lock for submitting and reaping, completions found by the run they
// name), so that thousands of open clips cost neither a ring nor locked
// memory each, and a thread seldom wakes for another's completions. A ring
// belongs to the process that made it: after fork() a child never touches
// its parent's rings, but makes its own, and chunks it inherited in flight
// are moved again by the child itself. On Windows a queue is overlapped
// records and their events.
// Where the system gives none (an old kernel, a sandbox that refuses it, or
// OXM_DISABLE_IO_URING=1 in the environment), moveChunks makes one vectored
// positioned transfer per run of adjacent chunks, and finishes whatever that
// left with one transfer per chunk.
//
// Order within a batch: a read goes from its last run in the file to its
// first, each run starting once the one after it in the file is done, so a
// reader of a growing clip (whose writer lays a record's end last) that finds
// a record's end finds its start too. A write's run that ends last in the
// file goes once the others have landed.
#ifndef OXMLIB2_PLATFORM_CHUNK_BATCH_H
#define OXMLIB2_PLATFORM_CHUNK_BATCH_H

#include <cstdint>
#include <memory>

#include "file_io.h"

namespace oxm {
namespace platform {

enum class Transfer : uint8_t { Read, Write };

// Room for the seam's own record of a chunk in flight (an OVERLAPPED on
// Windows, its run on POSIX), so that a chunk needs no allocation.
constexpr uint32_t kChunkSeamBytes = 64;

struct Chunk {
    // Given by the caller. A write only reads `buffer`.
    uint64_t position = 0;
    unsigned char* buffer = nullptr;
    uint32_t bytes = 0;
    // Filled by the seam. `moved` counts the bytes moved, also when the
    // transfer failed part way; `ok` is what readAt or writeAt would have
    // returned (a read short at the end of the file is ok); `error` is the
    // system's reason when it is not.
    uint32_t moved = 0;
    bool ok = false;
    SystemError error = 0;
    // The seam's bookkeeping while the chunk is in flight.
    bool inFlight = false;
    bool cut = false;      // an injected fault allows only `allowed` bytes
    uint32_t allowed = 0;  // bytes this transfer may move
    uint32_t slot = 0;
    // Given by the caller: the registration (registerChunkMemory) whose
    // memory holds `buffer`, or -1. Chunks of one run that lie back to back
    // in one registration move as one fixed-buffer request.
    int32_t registration = -1;
    alignas(8) unsigned char seam[kChunkSeamBytes] = {};
};

class ChunkQueue;
struct ChunkQueueRelease {
    // Waits for every transfer still in flight, then ends the queue (its
    // room stays the owner's).
    void operator()(ChunkQueue* queue) const;
};
using ChunkQueueHandle = std::unique_ptr<ChunkQueue, ChunkQueueRelease>;

// Room in a queue: chunks in flight at once, enough for 8 whole frames of 5
// chunks read ahead or in flight, and the frame being read now.
constexpr uint32_t kFramesInFlight = 8;
constexpr uint32_t kChunkQueueDepth = (kFramesInFlight + 1) * 5;

// Where a queue lives: inside its owner, so that making one allocates
// nothing from the heap (the system's own part, rings or events, aside).
struct ChunkQueueRoom {
    alignas(16) unsigned char bytes[2560];
};

// A queue in `room`, or empty when the system offers none here. The room
// must outlive the handle.
ChunkQueueHandle makeChunkQueue(ChunkQueueRoom& room);

// Starts `count` (at most kChunkQueueDepth) transfers on `file` and returns
// without waiting. The chunks stay where they are, untouched by the caller,
// until awaitChunks has seen them done; they may be awaited from another
// thread than the one that started them, one thread at a time. False,
// starting nothing, when the queue is null or lacks room for all of them
// (the caller then moves them with moveChunks(nullptr, ...)).
bool startChunks(ChunkQueue* queue, OxmHandle file, Transfer kind, Chunk* chunks, uint32_t count);
// Waits until every one of these started chunks is done. Chunks that were
// never started, or are done already, are passed over.
void awaitChunks(ChunkQueue* queue, Chunk* chunks, uint32_t count);
// As awaitChunks, for at most `timeoutMs` milliseconds (UINT32_MAX: without
// limit). True when every chunk is done; false when the time ran out, with
// those not yet done still in flight (await them later, or before their
// memory goes).
bool awaitChunksFor(ChunkQueue* queue, Chunk* chunks, uint32_t count, uint32_t timeoutMs);

// Up to kChunkRegistrations blocks of an object's own memory (its read-ahead
// buffers, one a frame in line and one for the frame being copied out, and
// the memory of its frames in flight that do not go straight) may
// be registered with the system, so that reads into them cost less: a chunk
// whose `registration` names the block holding its buffer is read without
// the kernel mapping the pages for each request. The block must stay until
// it is unregistered, and no chunk in flight may name it then. Registering a
// block the queue holds already gives its registration again, without a
// call to the system. -1 when the system takes no registration (no ring,
// Windows, the locked-memory limit, a ring's table full); chunks then move
// as plain ones, and so does a chunk naming a registration the queue does
// not hold for its memory (a child's, after fork: the parent's
// registrations are the parent's, and the queue forgets them).
constexpr uint32_t kChunkRegistrations = 2 * kFramesInFlight + 1;
int32_t registerChunkMemory(ChunkQueue* queue, unsigned char* memory, uint32_t bytes);
// Ends the registration when it still holds `memory`; else (a registration
// forgotten in a child, and given since to another block) leaves it alone.
void unregisterChunkMemory(ChunkQueue* queue, int32_t registration, const unsigned char* memory);

// Moves every chunk and returns when all are done: through the queue when
// one is given and has room, else by vectored transfers.
void moveChunks(ChunkQueue* queue, OxmHandle file, Transfer kind, Chunk* chunks, uint32_t count);

// Makes `code` the calling thread's lastSystemError(), so that a chunk's own
// reason is reported as a single transfer's would be.
void noteSystemError(SystemError code);

}  // namespace platform
}  // namespace oxm

#endif
