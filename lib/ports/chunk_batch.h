// Batches of whole-chunk transfers on one file: the chunks of a frame go to
// the system together and are waited for together, so that the device sees
// them at once instead of one after another. Each chunk ends with its own
// count and its own success or reason, exactly as readAt or writeAt on it
// alone would have ended (fault injection included).
//
// A queue belongs to one clip object and is used by one thread at a time:
// an io_uring ring on Linux, overlapped records and their events on Windows.
// Where the system gives none (an old kernel, a sandbox that refuses it, or
// OXM_DISABLE_IO_URING=1 in the environment), moveChunks makes one vectored
// positioned transfer per run of adjacent chunks, and finishes whatever that
// left with one transfer per chunk.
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
    alignas(8) unsigned char seam[kChunkSeamBytes] = {};
};

class ChunkQueue;
struct ChunkQueueRelease {
    // Waits for every transfer still in flight, then ends the queue (its
    // room stays the owner's).
    void operator()(ChunkQueue* queue) const;
};
using ChunkQueueHandle = std::unique_ptr<ChunkQueue, ChunkQueueRelease>;

// Room in a queue: chunks in flight at once.
constexpr uint32_t kChunkQueueDepth = 16;

// Where a queue lives: inside its owner, so that making one allocates
// nothing from the heap (the system's own part, a ring or events, aside).
struct ChunkQueueRoom {
    alignas(16) unsigned char bytes[1024];
};

// A queue in `room`, or empty when the system offers none here. The room
// must outlive the handle.
ChunkQueueHandle makeChunkQueue(ChunkQueueRoom& room);

// Starts `count` transfers on `file` and returns without waiting. The chunks
// stay where they are until awaitChunks has seen them. False, starting
// nothing, when the queue is null or lacks room for all of them.
bool startChunks(ChunkQueue* queue, OxmHandle file, Transfer kind, Chunk* chunks, uint32_t count);
// Waits until every one of these started chunks is done.
void awaitChunks(ChunkQueue* queue, Chunk* chunks, uint32_t count);

// Moves every chunk and returns when all are done: through the queue when
// one is given and has room, else by vectored transfers.
void moveChunks(ChunkQueue* queue, OxmHandle file, Transfer kind, Chunk* chunks, uint32_t count);

// Makes `code` the calling thread's lastSystemError(), so that a chunk's own
// reason is reported as a single transfer's would be.
void noteSystemError(SystemError code);

}  // namespace platform
}  // namespace oxm

#endif
