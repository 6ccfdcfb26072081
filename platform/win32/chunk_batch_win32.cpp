// Batched chunk transfers over Win32 handles: one overlapped ReadFile or
// WriteFile per chunk, each with its own event, and one wait for all of
// them. The unbuffered handles are opened for overlapped use
// (file_io_win32.cpp), so the chunks are in flight together; on a handle
// opened for synchronous use each call completes before it returns, and the
// batch still ends the same way. Every chunk takes its fault-injection turn
// in the order given, before anything moves. A write's chunk that ends last
// in the file is issued once the others are done.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "chunk_batch.h"
#include "chunk_steps.h"
#include "thread_event_win32.h"

namespace oxm {
namespace platform {

class ChunkQueue {
public:
    OVERLAPPED records[kChunkQueueDepth];
    HANDLE events[kChunkQueueDepth];
    bool used[kChunkQueueDepth];
    uint32_t inFlight = 0;
};
static_assert(kChunkQueueDepth <= MAXIMUM_WAIT_OBJECTS, "one wait covers a whole queue");
static_assert(sizeof(ChunkQueue) <= sizeof(ChunkQueueRoom), "a queue fits its room");

namespace {

// What the seam keeps in a chunk while it moves.
struct Moving {
    HANDLE file;
    Transfer kind;
};
static_assert(sizeof(Moving) <= kChunkSeamBytes, "a chunk's seam room holds its record in flight");

Moving* movingOf(Chunk& chunk) { return std::launder(reinterpret_cast<Moving*>(chunk.seam)); }

constexpr ChunkCodes kCodes = {ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER, ERROR_IO_DEVICE, ERROR_DISK_FULL};

void succeed(Chunk& c) { succeedChunk(c, kCodes); }

void failWith(Chunk& c, DWORD code) { failChunk(c, static_cast<SystemError>(code)); }

bool prepare(OxmHandle file, Transfer kind, Chunk& c) {
    new (c.seam) Moving{static_cast<HANDLE>(file), kind};
    return prepareChunk(file != OXM_NO_HANDLE, kind, c, kCodes);
}

void placeAt(OVERLAPPED& record, uint64_t position, HANDLE event) {
    std::memset(&record, 0, sizeof record);
    record.Offset = static_cast<DWORD>(position);
    record.OffsetHigh = static_cast<DWORD>(position >> 32);
    record.hEvent = event;
}

// Issues the rest of a chunk on `record`. True when it is pending; false
// when it is settled already (done, short, at the end, or failed).
bool issue(Chunk& c, OVERLAPPED& record, HANDLE event) {
    const Moving& m = *movingOf(c);
    placeAt(record, c.position + c.moved, event);
    ResetEvent(event);
    DWORD n = 0;
    const BOOL done = m.kind == Transfer::Read
                          ? ReadFile(m.file, c.buffer + c.moved, c.allowed - c.moved, &n, &record)
                          : WriteFile(m.file, c.buffer + c.moved, c.allowed - c.moved, &n, &record);
    if (!done && GetLastError() == ERROR_IO_PENDING) return true;
    if (!done) {
        if (m.kind == Transfer::Read && GetLastError() == ERROR_HANDLE_EOF) return (succeed(c), false);
        return (failWith(c, GetLastError()), false);
    }
    c.moved += n;
    if (n == 0) return m.kind == Transfer::Read ? (succeed(c), false) : (failWith(c, ERROR_DISK_FULL), false);
    if (c.moved >= c.allowed) return (succeed(c), false);
    return issue(c, record, event);
}

// Finishes one chunk from where it stands, one call at a time, waiting for
// each; a read stops short only at the end of the file.
void finishAlone(Chunk& c, OVERLAPPED& record, HANDLE event) {
    const Moving& m = *movingOf(c);
    c.ok = false;
    while (c.moved < c.allowed) {
        if (!issue(c, record, event)) {
            if (c.ok || c.error != 0) return;
            continue;
        }
        DWORD n = 0;
        if (!GetOverlappedResult(m.file, &record, &n, TRUE)) {
            if (m.kind == Transfer::Read && GetLastError() == ERROR_HANDLE_EOF) return succeed(c);
            return failWith(c, GetLastError());
        }
        if (n == 0) return m.kind == Transfer::Read ? succeed(c) : failWith(c, ERROR_DISK_FULL);
        c.moved += n;
    }
    succeed(c);
}

// Takes the result of a chunk whose event is set.
void settle(ChunkQueue& q, Chunk& c) {
    const uint32_t s = c.slot;
    const Moving& m = *movingOf(c);
    DWORD n = 0;
    c.inFlight = false;
    if (!GetOverlappedResult(m.file, &q.records[s], &n, TRUE)) {
        if (m.kind == Transfer::Read && GetLastError() == ERROR_HANDLE_EOF) {
            succeed(c);
        } else {
            failWith(c, GetLastError());
        }
    } else if (n == 0) {
        m.kind == Transfer::Read ? succeed(c) : failWith(c, ERROR_DISK_FULL);
    } else {
        c.moved += n;
        if (c.moved < c.allowed) {
            finishAlone(c, q.records[s], q.events[s]);
        } else {
            succeed(c);
        }
    }
    q.used[s] = false;
    --q.inFlight;
}

uint32_t freeSlot(ChunkQueue& q) {
    for (uint32_t s = 0; s < kChunkQueueDepth; ++s) {
        if (!q.used[s]) return s;
    }
    return kChunkQueueDepth;
}

}  // namespace

void ChunkQueueRelease::operator()(ChunkQueue* queue) const {
    if (queue == nullptr) return;
    for (uint32_t s = 0; s < kChunkQueueDepth; ++s) {
        // A transfer still in flight ends before its record goes.
        if (queue->used[s]) WaitForSingleObject(queue->events[s], INFINITE);
        CloseHandle(queue->events[s]);
    }
    queue->~ChunkQueue();
}

ChunkQueueHandle makeChunkQueue(ChunkQueueRoom& room) {
    ChunkQueue* queue = new (room.bytes) ChunkQueue;
    for (uint32_t s = 0; s < kChunkQueueDepth; ++s) {
        queue->used[s] = false;
        queue->events[s] = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (queue->events[s] == nullptr) {
            for (uint32_t made = 0; made < s; ++made) CloseHandle(queue->events[made]);
            queue->~ChunkQueue();
            return ChunkQueueHandle();
        }
    }
    return ChunkQueueHandle(queue);
}

namespace {

bool hasRoom(const ChunkQueue* queue, uint32_t count) {
    return queue != nullptr && count <= kChunkQueueDepth - queue->inFlight;
}

// Issues a prepared chunk on a free record of the queue.
void issueOn(ChunkQueue& q, Chunk& c) {
    if (c.allowed == 0) return succeed(c);
    const uint32_t s = freeSlot(q);
    c.slot = s;
    q.used[s] = true;
    ++q.inFlight;
    if (issue(c, q.records[s], q.events[s])) {
        c.inFlight = true;
    } else {
        q.used[s] = false;
        --q.inFlight;
    }
}

}  // namespace

bool startChunks(ChunkQueue* queue, OxmHandle file, Transfer kind, Chunk* chunks, uint32_t count) {
    if (!hasRoom(queue, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (prepare(file, kind, chunks[i])) issueOn(*queue, chunks[i]);
    }
    return true;
}

bool awaitChunksFor(ChunkQueue* queue, Chunk* chunks, uint32_t count, uint32_t timeoutMs) {
    if (queue == nullptr) return true;
    HANDLE waits[kChunkQueueDepth];
    DWORD n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (chunks[i].inFlight) waits[n++] = queue->events[chunks[i].slot];
    }
    // One wait for the whole batch; each result is then taken without waiting.
    if (n > 0 && WaitForMultipleObjects(n, waits, TRUE, timeoutMs == UINT32_MAX ? INFINITE : timeoutMs) ==
                     static_cast<DWORD>(WAIT_TIMEOUT)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (chunks[i].inFlight) settle(*queue, chunks[i]);
    }
    return true;
}

void awaitChunks(ChunkQueue* queue, Chunk* chunks, uint32_t count) {
    (void)awaitChunksFor(queue, chunks, count, UINT32_MAX);
}

// Overlapped transfers have no registered memory here: every chunk moves as
// a plain one.
int32_t registerChunkMemory(ChunkQueue*, unsigned char*, uint32_t) { return -1; }
void unregisterChunkMemory(ChunkQueue*, int32_t, const unsigned char*) {}

namespace {

// A write's chunk that ends last in the file goes after the others have
// landed: when it makes the file longer, a reader of the growing clip that
// finds the record's end in the file finds the rest of it written too.
bool writeInOrder(ChunkQueue* queue, OxmHandle file, Chunk* chunks, uint32_t count) {
    if (!hasRoom(queue, count)) return false;
    bool prepared[kChunkQueueDepth] = {};
    uint32_t last = count;
    for (uint32_t i = 0; i < count; ++i) {
        prepared[i] = prepare(file, Transfer::Write, chunks[i]);
        if (prepared[i] && (last == count || chunks[i].position > chunks[last].position)) last = i;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (prepared[i] && i != last) issueOn(*queue, chunks[i]);
    }
    awaitChunks(queue, chunks, count);
    if (last < count) {
        issueOn(*queue, chunks[last]);
        awaitChunks(queue, chunks + last, 1);
    }
    return true;
}

}  // namespace

void moveChunks(ChunkQueue* queue, OxmHandle file, Transfer kind, Chunk* chunks, uint32_t count) {
    if (kind == Transfer::Write) {
        if (writeInOrder(queue, file, chunks, count)) return;
    } else if (startChunks(queue, file, kind, chunks, count)) {
        awaitChunks(queue, chunks, count);
        return;
    }
    // No queue: one chunk after another, each waited for on the thread's event.
    const HANDLE event = threadEvent();
    const DWORD noEvent = event == nullptr ? GetLastError() : NO_ERROR;
    for (uint32_t i = 0; i < count; ++i) {
        Chunk& c = chunks[i];
        if (!prepare(file, kind, c)) continue;
        if (event == nullptr) {
            failWith(c, noEvent);
            continue;
        }
        OVERLAPPED record;
        finishAlone(c, record, event);
    }
}

}  // namespace platform
}  // namespace oxm
