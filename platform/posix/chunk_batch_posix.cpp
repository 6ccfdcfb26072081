// Batched chunk transfers over POSIX descriptors: one request per run of
// adjacent chunks, on an io_uring ring where the kernel gives one (built with
// liburing), else by preadv/pwritev; then pread/pwrite per chunk for
// whatever a run's request left. Every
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

// What the seam keeps in a chunk while it moves. On the ring a run of
// adjacent chunks moves as one request; its chunks are linked from the
// first, which also names the run's pieces in the queue.
struct Moving {
    int fd;
    Transfer kind;
    uint8_t firstPiece;
    uint8_t pieces;
    Chunk* next;
};
static_assert(sizeof(Moving) <= kChunkSeamBytes, "a chunk's seam room holds its record in flight");

Moving* movingOf(Chunk& chunk) { return std::launder(reinterpret_cast<Moving*>(chunk.seam)); }

constexpr ChunkCodes kCodes = {EBADF, EINVAL, EIO, ENOSPC};

bool prepare(OxmHandle file, Transfer kind, Chunk& c) {
    new (c.seam) Moving{file, kind, 0, 0, nullptr};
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

void sortByPosition(Chunk** chunks, uint32_t count) {
    std::sort(chunks, chunks + count, [](const Chunk* a, const Chunk* b) { return a->position < b->position; });
}

// The end of the run of chunks that starts at order[first]: chunks that lie
// back to back in the file. A chunk cut short by a fault ends its run, since
// the bytes after its allowance must not move.
uint32_t runEnd(Chunk* const* order, uint32_t first, uint32_t live) {
    uint32_t end = first + 1;
    while (end < live && order[end - 1]->allowed == order[end - 1]->bytes &&
           order[end - 1]->position + order[end - 1]->bytes == order[end]->position) {
        ++end;
    }
    return end;
}

// Counts `n` moved bytes into the chunks of a run, in file order.
void countMoved(Chunk* const* run, uint32_t length, uint64_t n) {
    for (uint32_t i = 0; i < length && n > 0; ++i) {
        const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(n, run[i]->allowed - run[i]->moved));
        run[i]->moved += part;
        n -= part;
    }
}

// Takes every chunk's checks and fault turn in the order given, finishes
// those that are to move nothing, and puts the others in file order; returns
// how many those are.
uint32_t prepareInFileOrder(OxmHandle file, Transfer kind, Chunk* chunks, uint32_t count,
                            Chunk* (&order)[kChunkQueueDepth]) {
    uint32_t live = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Chunk& c = chunks[i];
        if (!prepare(file, kind, c)) continue;
        if (c.allowed == 0 || live == kChunkQueueDepth) {
            finishAlone(c);
        } else {
            order[live++] = &c;
        }
    }
    sortByPosition(order, live);
    return live;
}

// One vectored transfer per run of chunks that lie back to back in the file
// (in file order, whatever order they were given in, so that the run that
// may make the file longer goes last), then each chunk alone for what the
// run left: a failed or short vectored call leaves each chunk to find its
// own end and its own reason.
void moveVectored(OxmHandle file, Transfer kind, Chunk* chunks, uint32_t count) {
    Chunk* order[kChunkQueueDepth] = {};
    const uint32_t live = prepareInFileOrder(file, kind, chunks, count, order);
    for (uint32_t first = 0; first < live;) {
        const uint32_t end = runEnd(order, first, live);
        if (end - first > 1) {
            struct iovec pieces[kChunkQueueDepth];
            for (uint32_t i = first; i < end; ++i) pieces[i - first] = {order[i]->buffer, order[i]->allowed};
            const off_t at = static_cast<off_t>(order[first]->position);
            ssize_t n;
            do {
                n = kind == Transfer::Read ? ::preadv(file, pieces, static_cast<int>(end - first), at)
                                           : ::pwritev(file, pieces, static_cast<int>(end - first), at);
            } while (n < 0 && errno == EINTR);
            countMoved(order + first, end - first, n > 0 ? static_cast<uint64_t>(n) : 0);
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
    uint32_t inFlight = 0;  // chunks
    // The runs' pieces in flight: a run takes adjacent entries, marked in
    // `usedPieces`.
    uint32_t usedPieces = 0;
    struct iovec pieces[kChunkQueueDepth];
};

namespace {

static_assert(kChunkQueueDepth < 32, "a piece is a bit of usedPieces");

uint32_t pieceMask(uint32_t first, uint32_t count) { return ((1u << count) - 1u) << first; }

// Takes up to `wanted` adjacent free pieces, the first free ones; returns
// where they start and how many in `*taken`. There are always at least as
// many free pieces as chunks the queue has room for.
uint32_t takePieces(ChunkQueue& q, uint32_t wanted, uint32_t* taken) {
    uint32_t first = 0;
    while (first < kChunkQueueDepth && (q.usedPieces & pieceMask(first, 1)) != 0) ++first;
    uint32_t n = 0;
    while (n < wanted && first + n < kChunkQueueDepth && (q.usedPieces & pieceMask(first + n, 1)) == 0) ++n;
    q.usedPieces |= pieceMask(first, n);
    *taken = n;
    return first;
}

void releasePieces(ChunkQueue& q, const Moving& head) {
    q.usedPieces &= ~pieceMask(head.firstPiece, head.pieces);
}

// Puts a run of chunks, adjacent in the file and in file order, on the ring
// as one vectored request; null when the ring takes no more.
struct io_uring_sqe* queueRun(ChunkQueue& q, Chunk* const* run, uint32_t length, uint32_t firstPiece) {
    struct io_uring_sqe* sqe = io_uring_get_sqe(&q.ring);
    if (sqe == nullptr) return nullptr;
    for (uint32_t i = 0; i < length; ++i) {
        Chunk& c = *run[i];
        q.pieces[firstPiece + i] = {c.buffer, c.allowed};
        movingOf(c)->next = i + 1 < length ? run[i + 1] : nullptr;
        c.inFlight = true;
    }
    Moving& head = *movingOf(*run[0]);
    head.firstPiece = static_cast<uint8_t>(firstPiece);
    head.pieces = static_cast<uint8_t>(length);
    if (head.kind == Transfer::Read) {
        io_uring_prep_readv(sqe, head.fd, &q.pieces[firstPiece], length, run[0]->position);
    } else {
        io_uring_prep_writev(sqe, head.fd, &q.pieces[firstPiece], length, run[0]->position);
    }
    io_uring_sqe_set_data(sqe, run[0]);
    q.inFlight += length;
    return sqe;
}

// Ends a run that is off the ring: `n` bytes moved (counted in file order),
// and each chunk the request did not finish finishes alone, finding its
// own end of file or its own reason.
void settleRun(ChunkQueue& q, Chunk& head, uint64_t n) {
    releasePieces(q, *movingOf(head));
    Chunk* run[kChunkQueueDepth] = {};
    uint32_t length = 0;
    for (Chunk* c = &head; c != nullptr; c = movingOf(*c)->next) {
        c->inFlight = false;
        --q.inFlight;
        run[length++] = c;
    }
    countMoved(run, length, n);
    for (uint32_t i = 0; i < length; ++i) {
        if (run[i]->moved >= run[i]->allowed) {
            succeed(*run[i]);
        } else {
            finishAlone(*run[i]);
        }
    }
}

// Hands what is queued to the kernel. Should the kernel refuse it for good,
// the queued entries become no-ops that nothing waits for, and each run is
// finished without the ring.
void submitQueued(ChunkQueue& q, struct io_uring_sqe* const* sqes, Chunk* const* heads, uint32_t count) {
    int rc;
    do {
        rc = io_uring_submit(&q.ring);
    } while (rc == -EINTR || rc == -EAGAIN);
    if (rc >= 0) return;
    for (uint32_t i = 0; i < count; ++i) {
        io_uring_prep_nop(sqes[i]);
        io_uring_sqe_set_data(sqes[i], nullptr);
        settleRun(q, *heads[i], 0);
    }
}

// Takes one completion and settles its run.
void settleOne(ChunkQueue& q) {
    struct io_uring_cqe* cqe = nullptr;
    int rc;
    do {
        rc = io_uring_wait_cqe(&q.ring, &cqe);
    } while (rc == -EINTR || rc == -EAGAIN);
    // Only a ring that is not ours fails here; going on would leave caller
    // buffers to transfers nobody waits for.
    if (rc < 0 || cqe == nullptr) std::abort();
    Chunk* head = static_cast<Chunk*>(io_uring_cqe_get_data(cqe));
    const int res = cqe->res;
    io_uring_cqe_seen(&q.ring, cqe);
    if (head == nullptr) return;  // a no-op left by a refused submission
    settleRun(q, *head, res > 0 ? static_cast<uint64_t>(res) : 0);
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

namespace {

// Puts each run of order[first, end) on the ring as one request, and hands
// them to the kernel. The device gets a frame's record in one piece, and the
// kernel one request to set up, not five.
void submitRuns(ChunkQueue& q, Chunk* const* order, uint32_t first, uint32_t end) {
    Chunk* heads[kChunkQueueDepth] = {};
    struct io_uring_sqe* sqes[kChunkQueueDepth];
    uint32_t n = 0;
    while (first < end) {
        uint32_t length = 0;
        const uint32_t piece = takePieces(q, runEnd(order, first, end) - first, &length);
        struct io_uring_sqe* sqe = queueRun(q, order + first, length, piece);
        if (sqe != nullptr) {
            sqes[n] = sqe;
            heads[n++] = order[first];
        } else {
            q.usedPieces &= ~pieceMask(piece, length);
            for (uint32_t i = first; i < first + length; ++i) finishAlone(*order[i]);
        }
        first += length;
    }
    if (n > 0) submitQueued(q, sqes, heads, n);
}

bool hasRoom(const ChunkQueue* queue, uint32_t count) {
    return queue != nullptr && count <= kChunkQueueDepth - queue->inFlight;
}

// Where the last run of chunks in file order starts.
uint32_t lastRunStart(Chunk* const* order, uint32_t live) {
    uint32_t first = 0;
    for (uint32_t at = 0; at < live; at = runEnd(order, at, live)) first = at;
    return first;
}

// A write's last run in the file goes after the others have landed: when it
// makes the file longer, a reader of the growing clip that finds the record's
// end in the file finds the rest of it written too.
bool writeInOrder(ChunkQueue* queue, OxmHandle file, Chunk* chunks, uint32_t count) {
    if (!hasRoom(queue, count)) return false;
    Chunk* order[kChunkQueueDepth] = {};
    const uint32_t live = prepareInFileOrder(file, Transfer::Write, chunks, count, order);
    const uint32_t last = lastRunStart(order, live);
    // Chunks not yet submitted are not in flight: each wait covers only the
    // runs submitted before it.
    submitRuns(*queue, order, 0, last);
    awaitChunks(queue, chunks, count);
    submitRuns(*queue, order, last, live);
    awaitChunks(queue, chunks, count);
    return true;
}

}  // namespace

bool startChunks(ChunkQueue* queue, OxmHandle file, Transfer kind, Chunk* chunks, uint32_t count) {
    if (!hasRoom(queue, count)) return false;
    Chunk* order[kChunkQueueDepth] = {};
    const uint32_t live = prepareInFileOrder(file, kind, chunks, count, order);
    submitRuns(*queue, order, 0, live);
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
namespace {
bool writeInOrder(ChunkQueue*, OxmHandle, Chunk*, uint32_t) { return false; }
}  // namespace

#endif

void moveChunks(ChunkQueue* queue, OxmHandle file, Transfer kind, Chunk* chunks, uint32_t count) {
    if (kind == Transfer::Write) {
        if (writeInOrder(queue, file, chunks, count)) return;
    } else if (startChunks(queue, file, kind, chunks, count)) {
        awaitChunks(queue, chunks, count);
        return;
    }
    moveVectored(file, kind, chunks, count);
}

}  // namespace platform
}  // namespace oxm
