// Batched chunk transfers over POSIX descriptors: an io_uring ring where the
// kernel gives one (built with liburing), else preadv/pwritev per run of
// adjacent chunks, then pread/pwrite per chunk for whatever is left. Every
// chunk takes its fault-injection turn in the order given, before anything
// moves, as readAt and writeAt would take theirs one after another.
#include "chunk_batch.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/uio.h>
#include <unistd.h>

#if defined(OXM_HAVE_LIBURING)
#include <liburing.h>
#endif

#include "chunk_steps.h"

namespace oxm {
namespace platform {

namespace {

// What the seam keeps in a chunk while it moves.
struct Moving {
    struct iovec piece;
    int fd;
    Transfer kind;
};
static_assert(sizeof(Moving) <= kChunkSeamBytes, "a chunk's seam room holds its record in flight");

Moving* movingOf(Chunk& chunk) { return std::launder(reinterpret_cast<Moving*>(chunk.seam)); }

constexpr ChunkCodes kCodes = {EBADF, EINVAL, EIO, ENOSPC};

bool prepare(OxmHandle file, Transfer kind, Chunk& c) {
    new (c.seam) Moving{{c.buffer, 0}, file, kind};
    return prepareChunk(file != OXM_NO_HANDLE, kind, c, kCodes);
}

void succeed(Chunk& c) { succeedChunk(c, kCodes); }

void failWith(Chunk& c, int code) { failChunk(c, static_cast<SystemError>(code)); }

// Finishes one chunk from where it stands with plain positioned calls; a
// read stops short only at the end of the file.
void finishAlone(Chunk& c) {
    const Moving& m = *movingOf(c);
    while (c.moved < c.allowed) {
        const off_t at = static_cast<off_t>(c.position + c.moved);
        const ssize_t n = m.kind == Transfer::Read ? ::pread(m.fd, c.buffer + c.moved, c.allowed - c.moved, at)
                                                   : ::pwrite(m.fd, c.buffer + c.moved, c.allowed - c.moved, at);
        if (n > 0) {
            c.moved += static_cast<uint32_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n == 0 && m.kind == Transfer::Read) {
            break;
        } else {
            return failWith(c, n == 0 ? ENOSPC : errno);
        }
    }
    succeed(c);
}

// One vectored transfer per run of chunks that lie back to back in the file
// (in file order, whatever order they were given in), then each chunk alone
// for what the run left: a failed or short vectored call leaves each chunk to
// find its own end and its own reason.
void moveVectored(OxmHandle file, Transfer kind, Chunk* chunks, uint32_t count) {
    Chunk* order[kChunkQueueDepth];
    uint32_t live = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!prepare(file, kind, chunks[i])) continue;
        if (live < kChunkQueueDepth) {
            order[live++] = &chunks[i];
        } else {
            finishAlone(chunks[i]);
        }
    }
    std::sort(order, order + live, [](const Chunk* a, const Chunk* b) { return a->position < b->position; });
    for (uint32_t first = 0; first < live;) {
        uint32_t end = first + 1;
        // A chunk cut short by a fault ends its run: the bytes after its
        // allowance must not move.
        while (end < live && order[end - 1]->allowed == order[end - 1]->bytes &&
               order[end - 1]->position + order[end - 1]->bytes == order[end]->position) {
            ++end;
        }
        if (end - first > 1) {
            struct iovec pieces[kChunkQueueDepth];
            for (uint32_t i = first; i < end; ++i) pieces[i - first] = {order[i]->buffer, order[i]->allowed};
            const off_t at = static_cast<off_t>(order[first]->position);
            ssize_t n;
            do {
                n = kind == Transfer::Read ? ::preadv(file, pieces, static_cast<int>(end - first), at)
                                           : ::pwritev(file, pieces, static_cast<int>(end - first), at);
            } while (n < 0 && errno == EINTR);
            uint64_t left = n > 0 ? static_cast<uint64_t>(n) : 0;
            for (uint32_t i = first; i < end && left > 0; ++i) {
                const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(left, order[i]->allowed));
                order[i]->moved = part;
                left -= part;
            }
        }
        for (uint32_t i = first; i < end; ++i) finishAlone(*order[i]);
        first = end;
    }
}

}  // namespace

#if defined(OXM_HAVE_LIBURING)

#if defined(__SANITIZE_THREAD__)
// liburing maps and unmaps a ring's memory with its own system calls, which
// ThreadSanitizer does not see: a ring mapped where another thread's closed
// ring was looks like memory both threads wrote without order. Every close
// is made to happen before every later setup, which is what the kernel
// guarantees by unmapping first.
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
namespace {
char ringRecycling;
void ringClosed() { __tsan_release(&ringRecycling); }
void ringMade() { __tsan_acquire(&ringRecycling); }
}  // namespace
#else
namespace {
void ringClosed() {}
void ringMade() {}
}  // namespace
#endif

class ChunkQueue {
public:
    struct io_uring ring;
    uint32_t inFlight = 0;
};

namespace {

// Puts the rest of a chunk on the ring; null when the ring takes no more.
struct io_uring_sqe* queueRest(ChunkQueue& q, Chunk& c) {
    struct io_uring_sqe* sqe = io_uring_get_sqe(&q.ring);
    if (sqe == nullptr) return nullptr;
    Moving& m = *movingOf(c);
    m.piece.iov_base = c.buffer + c.moved;
    m.piece.iov_len = c.allowed - c.moved;
    const uint64_t at = c.position + c.moved;
    if (m.kind == Transfer::Read) {
        io_uring_prep_readv(sqe, m.fd, &m.piece, 1, at);
    } else {
        io_uring_prep_writev(sqe, m.fd, &m.piece, 1, at);
    }
    io_uring_sqe_set_data(sqe, &c);
    c.inFlight = true;
    ++q.inFlight;
    return sqe;
}

// Hands what is queued to the kernel. Should the kernel refuse it for good,
// the queued entries become no-ops that no chunk waits for, and each chunk
// is finished alone.
void submitQueued(ChunkQueue& q, struct io_uring_sqe* const* sqes, Chunk* const* chunks, uint32_t count) {
    int rc;
    do {
        rc = io_uring_submit(&q.ring);
    } while (rc == -EINTR || rc == -EAGAIN);
    if (rc >= 0) return;
    for (uint32_t i = 0; i < count; ++i) {
        io_uring_prep_nop(sqes[i]);
        io_uring_sqe_set_data(sqes[i], nullptr);
        chunks[i]->inFlight = false;
        --q.inFlight;
        finishAlone(*chunks[i]);
    }
}

// Takes one completion and settles its chunk: done, or its rest queued
// again (a short count that is not the end of the file, an interruption).
void settleOne(ChunkQueue& q) {
    struct io_uring_cqe* cqe = nullptr;
    int rc;
    do {
        rc = io_uring_wait_cqe(&q.ring, &cqe);
    } while (rc == -EINTR || rc == -EAGAIN);
    // Only a ring that is not ours fails here; going on would leave caller
    // buffers to transfers nobody waits for.
    if (rc < 0 || cqe == nullptr) std::abort();
    Chunk* chunk = static_cast<Chunk*>(io_uring_cqe_get_data(cqe));
    const int res = cqe->res;
    io_uring_cqe_seen(&q.ring, cqe);
    if (chunk == nullptr) return;  // a no-op left by a refused submission
    Chunk& c = *chunk;
    c.inFlight = false;
    --q.inFlight;
    const Transfer kind = movingOf(c)->kind;
    if (res < 0 && res != -EINTR && res != -EAGAIN) return failWith(c, -res);
    if (res == 0) {
        if (kind == Transfer::Write) return failWith(c, ENOSPC);
        return succeed(c);  // the end of the file
    }
    if (res > 0) c.moved += static_cast<uint32_t>(res);
    if (c.moved >= c.allowed) return succeed(c);
    struct io_uring_sqe* sqe = queueRest(q, c);
    if (sqe == nullptr) return finishAlone(c);
    Chunk* const chunks[1] = {&c};
    submitQueued(q, &sqe, chunks, 1);
}

}  // namespace

static_assert(sizeof(ChunkQueue) <= sizeof(ChunkQueueRoom), "a queue fits its room");

void ChunkQueueRelease::operator()(ChunkQueue* queue) const {
    if (queue == nullptr) return;
    while (queue->inFlight > 0) settleOne(*queue);
    ringClosed();
    io_uring_queue_exit(&queue->ring);
    queue->~ChunkQueue();
}

ChunkQueueHandle makeChunkQueue(ChunkQueueRoom& room) {
    const char* off = std::getenv("OXM_DISABLE_IO_URING");
    if (off != nullptr && off[0] != '\0' && std::strcmp(off, "0") != 0) return ChunkQueueHandle();
    ChunkQueue* queue = new (room.bytes) ChunkQueue;
    std::memset(&queue->ring, 0, sizeof queue->ring);
    if (io_uring_queue_init(kChunkQueueDepth, &queue->ring, 0) < 0) {
        queue->~ChunkQueue();
        return ChunkQueueHandle();
    }
    ringMade();
    return ChunkQueueHandle(queue);
}

bool startChunks(ChunkQueue* queue, OxmHandle file, Transfer kind, Chunk* chunks, uint32_t count) {
    if (queue == nullptr || count > kChunkQueueDepth - queue->inFlight) return false;
    Chunk* queued[kChunkQueueDepth];
    struct io_uring_sqe* sqes[kChunkQueueDepth];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Chunk& c = chunks[i];
        if (!prepare(file, kind, c)) continue;
        struct io_uring_sqe* sqe = c.allowed == 0 ? nullptr : queueRest(*queue, c);
        if (sqe != nullptr) {
            sqes[n] = sqe;
            queued[n++] = &c;
        } else {
            finishAlone(c);
        }
    }
    if (n > 0) submitQueued(*queue, sqes, queued, n);
    return true;
}

void awaitChunks(ChunkQueue* queue, Chunk* chunks, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        while (chunks[i].inFlight) settleOne(*queue);
    }
}

#else  // no io_uring: every batch is vectored

class ChunkQueue {};

void ChunkQueueRelease::operator()(ChunkQueue*) const {}
ChunkQueueHandle makeChunkQueue(ChunkQueueRoom&) { return ChunkQueueHandle(); }
bool startChunks(ChunkQueue*, OxmHandle, Transfer, Chunk*, uint32_t) { return false; }
void awaitChunks(ChunkQueue*, Chunk*, uint32_t) {}

#endif

void moveChunks(ChunkQueue* queue, OxmHandle file, Transfer kind, Chunk* chunks, uint32_t count) {
    if (startChunks(queue, file, kind, chunks, count)) {
        awaitChunks(queue, chunks, count);
        return;
    }
    moveVectored(file, kind, chunks, count);
}

}  // namespace platform
}  // namespace oxm
