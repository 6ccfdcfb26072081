// Batched chunk transfers over POSIX descriptors: one request per run of
// adjacent chunks, on an io_uring ring where the kernel gives one (built with
// liburing), else by preadv/pwritev; then pread/pwrite per chunk for
// whatever a run's request left (positioned_io.h, so that a chunk off an
// unbuffered descriptor's alignment still moves). Every chunk takes its fault-injection turn
// in the order given, before anything moves, as readAt and writeAt would
// take theirs one after another.
#include "chunk_batch.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#if defined(OXM_HAVE_LIBURING)
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <liburing.h>
#include <mutex>
#endif

#include "chunk_steps.h"
#include "positioned_io.h"
#include "this_process.h"

namespace oxm {
namespace platform {

namespace {

// What the seam keeps in a chunk while it moves. On the ring a run of
// adjacent chunks moves as one request; its chunks are linked from the
// first, which also names the run's pieces in the queue. `process` is the
// process that started the chunk: a child that inherits it in flight moves
// it again itself, since the request is its parent's. A run's first chunk
// names the queue that started it, for whoever settles its completion.
struct Moving {
    int fd;
    Transfer kind;
    uint8_t firstPiece;
    uint8_t pieces;
    pid_t process;
    Chunk* next;
    ChunkQueue* queue;
};
static_assert(sizeof(Moving) <= kChunkSeamBytes, "a chunk's seam room holds its record in flight");

Moving* movingOf(Chunk& chunk) { return std::launder(reinterpret_cast<Moving*>(chunk.seam)); }

constexpr ChunkCodes kCodes = {EBADF, EINVAL, EIO, ENOSPC};

bool prepare(OxmHandle file, Transfer kind, Chunk& c) {
    new (c.seam) Moving{file, kind, 0, 0, 0, nullptr, nullptr};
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
        const ssize_t n = m.kind == Transfer::Read ? readPositioned(m.fd, c.buffer + c.moved, c.allowed - c.moved, at)
                                                   : writePositioned(m.fd, c.buffer + c.moved, c.allowed - c.moved, at);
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

// Where each run of order[0, live) starts, in file order; returns how many.
uint32_t runStarts(Chunk* const* order, uint32_t live, uint32_t (&starts)[kChunkQueueDepth + 1]) {
    uint32_t runs = 0;
    for (uint32_t at = 0; at < live; at = runEnd(order, at, live)) starts[runs++] = at;
    starts[runs] = live;
    return runs;
}

// Counts `n` moved bytes into the chunks of a run, in file order.
void countMoved(Chunk* const* run, uint32_t length, uint64_t n) {
    for (uint32_t i = 0; i < length && n > 0; ++i) {
        const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(n, run[i]->allowed - run[i]->moved));
        run[i]->moved += part;
        n -= part;
    }
}

// Each chunk of a run the request left unfinished finishes alone, finding
// its own end of file or its own reason.
void finishRun(Chunk* const* run, uint32_t length) {
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (run[i]->moved >= run[i]->allowed) {
            succeed(*run[i]);
        } else {
            finishAlone(*run[i]);
        }
        bytes += run[i]->allowed;
    }
    runFinished(movingOf(*run[0])->kind == Transfer::Read, run[0]->position, bytes);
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

// One vectored transfer per run of chunks that lie back to back in the file,
// then each chunk alone for what the run left: a failed or short vectored
// call leaves each chunk to find its own end and its own reason. A write
// goes in file order, so that the run that may make the file longer goes
// last; a read from the last run to the first, so that a reader that finds
// a growing record's end finds its start too.
void moveVectored(OxmHandle file, Transfer kind, Chunk* chunks, uint32_t count) {
    Chunk* order[kChunkQueueDepth] = {};
    const uint32_t live = prepareInFileOrder(file, kind, chunks, count, order);
    uint32_t starts[kChunkQueueDepth + 1];
    const uint32_t runs = runStarts(order, live, starts);
    for (uint32_t k = 0; k < runs; ++k) {
        const uint32_t run = kind == Transfer::Read ? runs - 1 - k : k;
        const uint32_t first = starts[run], end = starts[run + 1];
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
        finishRun(order + first, end - first);
    }
}

}  // namespace

#if defined(OXM_HAVE_LIBURING)

namespace {

// The process's rings. Not one per clip object: a ring costs a descriptor
// and kernel memory, and a program may hold thousands of clips open. A
// thread's queues take the ring of the thread (threads take the rings in
// turn, each made at its first use), so that a thread waits on a ring whose
// completions are nearly all its own: threads that share a ring wake one
// another at every completion, and each wake is a pair of context switches
// that a read on its own does not pay. Threads beyond kRings share.
constexpr uint32_t kRings = 32;
// Requests handed to the kernel at once: a call puts at most one per chunk.
constexpr uint32_t kRingSubmissions = 64;
// Requests in flight on a ring: its completion queue holds one entry each,
// so the kernel never has to keep a completion aside.
constexpr uint32_t kRingCompletions = 16384;
// Blocks of memory registered with a ring for fixed-buffer requests.
constexpr uint32_t kRingRegistrations = 1024;

struct SharedRing {
    std::mutex lock;                   // submitting, settling, and the queues' counts
    std::condition_variable settled;   // a reaper has settled what it found, or stopped
    bool tried = false;
    bool made = false;
    bool reaping = false;              // one thread at a time takes completions
    uint32_t requests = 0;             // in flight
    bool registrations = false;        // the sparse table of registered blocks exists
    uint32_t usedRegistrations[kRingRegistrations / 32] = {};
    struct io_uring ring;
};

struct RingPool {
    pid_t process = 0;
    std::atomic<uint32_t> turn{0};
    SharedRing rings[kRings];
};

// The loading process's pool lives in static room, made when the library
// loads (its rings on first use), so that no transfer allocates; it is
// never destroyed, since threads may transfer until the process ends. A
// child's pool, made on its first transfer, replaces its parent's, which
// the child never touches again: the parent's rings are the parent's, and
// their memory is not even mapped in the child.
alignas(RingPool) unsigned char firstPoolRoom[sizeof(RingPool)];

RingPool* makeFirstPool() {
    RingPool* pool = new (firstPoolRoom) RingPool;
    pool->process = thisProcess();
    return pool;
}

std::atomic<RingPool*> currentPool{makeFirstPool()};

RingPool* poolOfThisProcess() {
    const pid_t self = thisProcess();
    RingPool* pool = currentPool.load(std::memory_order_acquire);
    while (pool == nullptr || pool->process != self) {
        RingPool* made = new (std::nothrow) RingPool;
        if (made == nullptr) return nullptr;
        made->process = self;
        if (currentPool.compare_exchange_strong(pool, made, std::memory_order_acq_rel)) return made;
        delete made;  // another thread of this process was first
    }
    return pool;
}

// Makes the ring on its first use; false when the kernel gives none.
bool ready(SharedRing& r) {
    if (r.tried) return r.made;
    r.tried = true;
    struct io_uring_params params;
    std::memset(&params, 0, sizeof params);
    params.flags = IORING_SETUP_CQSIZE;
    params.cq_entries = kRingCompletions;
    std::memset(&r.ring, 0, sizeof r.ring);
    if (io_uring_queue_init_params(kRingSubmissions, &r.ring, &params) < 0) return false;
    // A child must not write into its parent's ring through copied pages.
    (void)io_uring_ring_dontfork(&r.ring);
    r.registrations = io_uring_register_buffers_sparse(&r.ring, kRingRegistrations) == 0;
    r.made = true;
    return true;
}

}  // namespace

class ChunkQueue {
public:
    struct Registration {
        unsigned char* memory = nullptr;
        uint32_t bytes = 0;
        int32_t slot = -1;  // in the ring's table; -1: none
    };
    pid_t process = 0;
    SharedRing* ring = nullptr;
    // Counted under the ring's lock.
    uint32_t inFlight = 0;  // chunks
    // The runs' pieces in flight: a run takes adjacent entries, marked in
    // `usedPieces`.
    uint64_t usedPieces = 0;
    struct iovec pieces[kChunkQueueDepth];
    Registration registrations[kChunkRegistrations];
};

static_assert(sizeof(ChunkQueue) <= sizeof(ChunkQueueRoom), "a queue fits its room");

namespace {

static_assert(kChunkQueueDepth < 64, "a piece is a bit of usedPieces");

// The calling thread's ring in the pool, the next in turn at its first ask.
// The index stays valid in a child's pool, which has as many rings.
uint32_t ringOfThisThread(RingPool& pool) {
    thread_local uint32_t index = UINT32_MAX;
    if (index == UINT32_MAX) index = pool.turn.fetch_add(1, std::memory_order_relaxed) % kRings;
    return index;
}

// The queue's ring, taken anew in a child: what the queue had in flight and
// registered belongs to the parent's ring and is forgotten (its chunks are
// moved again when awaited). Null when the process has no ring.
SharedRing* attach(ChunkQueue& q) {
    const pid_t self = thisProcess();
    if (q.process == self) return q.ring;
    q.process = self;
    q.ring = nullptr;
    q.inFlight = 0;
    q.usedPieces = 0;
    for (ChunkQueue::Registration& g : q.registrations) g = ChunkQueue::Registration();
    RingPool* pool = poolOfThisProcess();
    if (pool == nullptr) return nullptr;
    SharedRing& r = pool->rings[ringOfThisThread(*pool)];
    std::lock_guard<std::mutex> guard(r.lock);
    if (ready(r)) q.ring = &r;
    return q.ring;
}

uint64_t pieceMask(uint32_t first, uint32_t count) {
    return count == 64 ? ~uint64_t{0} : ((uint64_t{1} << count) - 1u) << first;
}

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

void releasePieces(ChunkQueue& q, const Moving& head) { q.usedPieces &= ~pieceMask(head.firstPiece, head.pieces); }

// The ring's slot of the block that holds the whole run, back to back in
// memory as in the file; -1 when the run moves as pieces.
int32_t fixedSlot(const ChunkQueue& q, Chunk* const* run, uint32_t length) {
    const int32_t g = run[0]->registration;
    if (g < 0 || static_cast<uint32_t>(g) >= kChunkRegistrations || q.registrations[g].slot < 0) return -1;
    const ChunkQueue::Registration& block = q.registrations[g];
    for (uint32_t i = 0; i < length; ++i) {
        if (run[i]->registration != g || (i > 0 && run[i - 1]->buffer + run[i - 1]->allowed != run[i]->buffer)) {
            return -1;
        }
    }
    const unsigned char* end = run[length - 1]->buffer + run[length - 1]->allowed;
    if (run[0]->buffer < block.memory || end > block.memory + block.bytes) return -1;
    return block.slot;
}

// Puts a run of chunks, adjacent in the file and in file order, on the ring
// as one request: a fixed-buffer one when the run lies whole in a registered
// block, else a vectored one over the run's pieces. Null when the ring takes
// no more.
struct io_uring_sqe* queueRun(ChunkQueue& q, Chunk* const* run, uint32_t length, uint32_t firstPiece,
                              uint32_t pieces) {
    struct io_uring_sqe* sqe = io_uring_get_sqe(&q.ring->ring);
    if (sqe == nullptr) return nullptr;
    uint32_t bytes = 0;
    for (uint32_t i = 0; i < length; ++i) {
        Chunk& c = *run[i];
        if (pieces > 0) q.pieces[firstPiece + i] = {c.buffer, c.allowed};
        Moving& m = *movingOf(c);
        m.next = i + 1 < length ? run[i + 1] : nullptr;
        m.process = q.process;
        c.inFlight = true;
        bytes += c.allowed;
    }
    Moving& head = *movingOf(*run[0]);
    head.firstPiece = static_cast<uint8_t>(firstPiece);
    head.pieces = static_cast<uint8_t>(pieces);
    head.queue = &q;
    const bool read = head.kind == Transfer::Read;
    if (pieces == 0) {
        const int slot = fixedSlot(q, run, length);
        if (read) {
            io_uring_prep_read_fixed(sqe, head.fd, run[0]->buffer, bytes, run[0]->position, slot);
        } else {
            io_uring_prep_write_fixed(sqe, head.fd, run[0]->buffer, bytes, run[0]->position, slot);
        }
    } else if (read) {
        io_uring_prep_readv(sqe, head.fd, &q.pieces[firstPiece], length, run[0]->position);
    } else {
        io_uring_prep_writev(sqe, head.fd, &q.pieces[firstPiece], length, run[0]->position);
    }
    io_uring_sqe_set_data(sqe, run[0]);
    q.inFlight += length;
    ++q.ring->requests;
    return sqe;
}

// Ends a run that is off the ring: `n` bytes moved (counted in file order),
// and each chunk the request did not finish finishes alone. The run's queue
// is found through the ring's lock, which the caller holds.
void settleRun(ChunkQueue& q, Chunk& head, uint64_t n) {
    releasePieces(q, *movingOf(head));
    Chunk* run[kChunkQueueDepth] = {};
    uint32_t length = 0;
    for (Chunk* c = &head; c != nullptr; c = movingOf(*c)->next) {
        c->inFlight = false;
        --q.inFlight;
        run[length++] = c;
    }
    --q.ring->requests;
    countMoved(run, length, n);
    finishRun(run, length);
}

// Hands what is queued to the kernel. Should the kernel refuse it for good,
// the queued entries become no-ops that nothing waits for, and each run is
// finished without the ring.
void submitQueued(ChunkQueue& q, struct io_uring_sqe* const* sqes, Chunk* const* heads, uint32_t count) {
    int rc;
    do {
        rc = io_uring_submit(&q.ring->ring);
    } while (rc == -EINTR || rc == -EAGAIN);
    if (rc >= 0) return;
    for (uint32_t i = 0; i < count; ++i) {
        io_uring_prep_nop(sqes[i]);
        io_uring_sqe_set_data(sqes[i], nullptr);
        settleRun(q, *heads[i], 0);
    }
    // The no-ops still come back: they are requests the reaper counts.
    q.ring->requests += count;
    do {
        rc = io_uring_submit(&q.ring->ring);
    } while (rc == -EINTR || rc == -EAGAIN);
}

// Settles every completion the ring holds; the caller holds the ring's lock
// and is its reaper.
void settleFound(SharedRing& r) {
    struct io_uring_cqe* cqe = nullptr;
    while (io_uring_peek_cqe(&r.ring, &cqe) == 0 && cqe != nullptr) {
        Chunk* head = static_cast<Chunk*>(io_uring_cqe_get_data(cqe));
        const int res = cqe->res;
        io_uring_cqe_seen(&r.ring, cqe);
        if (head == nullptr) {  // a no-op left by a refused submission
            --r.requests;
            continue;
        }
        settleRun(*movingOf(*head)->queue, *head, res > 0 ? static_cast<uint64_t>(res) : 0);
    }
}

using Clock = std::chrono::steady_clock;

// Waits, on the queue's ring, until `done()` holds or `deadline` passes
// (none: `forever`). One waiting thread at a time takes the completions and
// settles them, whoever's they are; the others wait for it to finish.
template <typename Done>
bool waitOn(SharedRing& r, Done done, bool forever, Clock::time_point deadline) {
    std::unique_lock<std::mutex> held(r.lock);
    for (;;) {
        if (done()) return true;
        if (!forever && Clock::now() >= deadline) return false;
        if (r.reaping) {
            if (forever) {
                r.settled.wait(held);
            } else {
                r.settled.wait_until(held, deadline);
            }
            continue;
        }
        r.reaping = true;
        held.unlock();
        // Completions are read only by the reaper; submitting goes on beside it.
        struct io_uring_cqe* cqe = nullptr;
        if (forever) {
            (void)io_uring_wait_cqe(&r.ring, &cqe);
        } else {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
            struct __kernel_timespec wait;
            wait.tv_sec = left > 0 ? left / 1000000000 : 0;
            wait.tv_nsec = left > 0 ? left % 1000000000 : 0;
            (void)io_uring_wait_cqe_timeout(&r.ring, &cqe, &wait);
        }
        held.lock();
        settleFound(r);
        r.reaping = false;
        r.settled.notify_all();
    }
}

// A chunk this process inherited in flight: its parent's ring moves it for
// the parent, so the child moves it again for itself.
void moveInherited(Chunk* chunks, uint32_t count) {
    const pid_t self = thisProcess();
    for (uint32_t i = 0; i < count; ++i) {
        Chunk& c = chunks[i];
        if (!c.inFlight || movingOf(c)->process == self) continue;
        c.inFlight = false;
        c.moved = 0;
        finishAlone(c);
    }
}

// Puts each run of order[0, live) on the ring as one request, and hands
// them to the kernel. The device gets a frame's record in one piece, and the
// kernel one request to set up, not five. A read's runs go from the last in
// the file to the first, each linked to the one before it, so that each
// starts once the one after it in the file is done; a run that comes back
// short ends the chain, and the runs before it then finish alone, after it.
void submitRuns(ChunkQueue& q, Transfer kind, Chunk* const* order, uint32_t live) {
    uint32_t starts[kChunkQueueDepth + 1];
    const uint32_t runs = runStarts(order, live, starts);
    Chunk* heads[kChunkQueueDepth] = {};
    struct io_uring_sqe* sqes[kChunkQueueDepth];
    uint32_t n = 0;
    for (uint32_t k = 0; k < runs; ++k) {
        const uint32_t run = kind == Transfer::Read ? runs - 1 - k : k;
        for (uint32_t first = starts[run]; first < starts[run + 1];) {
            const uint32_t wanted = starts[run + 1] - first;
            uint32_t length = wanted, pieces = 0, piece = 0;
            if (fixedSlot(q, order + first, wanted) < 0) {
                piece = takePieces(q, wanted, &pieces);
                length = pieces;
            }
            struct io_uring_sqe* sqe = queueRun(q, order + first, length, piece, pieces);
            if (sqe != nullptr) {
                if (kind == Transfer::Read && n > 0) sqes[n - 1]->flags |= IOSQE_IO_LINK;
                sqes[n] = sqe;
                heads[n++] = order[first];
            } else {
                q.usedPieces &= ~pieceMask(piece, pieces);
                finishRun(order + first, length);
            }
            first += length;
        }
    }
    if (n > 0) submitQueued(q, sqes, heads, n);
}

// Starts the chunks when the queue and its ring have room; the caller holds
// the ring's lock.
bool startLocked(ChunkQueue& q, OxmHandle file, Transfer kind, Chunk* chunks, uint32_t count) {
    if (count > kChunkQueueDepth - q.inFlight || q.ring->requests + count > kRingCompletions) return false;
    Chunk* order[kChunkQueueDepth] = {};
    const uint32_t live = prepareInFileOrder(file, kind, chunks, count, order);
    submitRuns(q, kind, order, live);
    return true;
}

bool chunksDone(const Chunk* chunks, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (chunks[i].inFlight) return false;
    }
    return true;
}

// A write's last run in the file goes after the others have landed: when it
// makes the file longer, a reader of the growing clip that finds the record's
// end in the file finds the rest of it written too.
bool writeInOrder(ChunkQueue* queue, OxmHandle file, Chunk* chunks, uint32_t count) {
    if (queue == nullptr || count > kChunkQueueDepth) return false;
    SharedRing* r = attach(*queue);
    if (r == nullptr) return false;
    Chunk* order[kChunkQueueDepth] = {};
    uint32_t live = 0, last = 0;
    {
        std::lock_guard<std::mutex> guard(r->lock);
        if (count > kChunkQueueDepth - queue->inFlight || r->requests + count > kRingCompletions) return false;
        live = prepareInFileOrder(file, Transfer::Write, chunks, count, order);
        uint32_t starts[kChunkQueueDepth + 1];
        const uint32_t runs = runStarts(order, live, starts);
        last = runs > 0 ? starts[runs - 1] : 0;
        submitRuns(*queue, Transfer::Write, order, last);
    }
    // Chunks not yet submitted are not in flight: the first wait covers only
    // the runs submitted before it.
    awaitChunks(queue, chunks, count);
    {
        std::lock_guard<std::mutex> guard(r->lock);
        submitRuns(*queue, Transfer::Write, order + last, live - last);
    }
    awaitChunks(queue, chunks, count);
    return true;
}

// Empties the block's entry in the ring's table; the queue's ring is this
// process's.
void unregisterSlot(ChunkQueue& queue, ChunkQueue::Registration& g) {
    SharedRing& r = *queue.ring;
    std::lock_guard<std::mutex> guard(r.lock);
    struct iovec none = {nullptr, 0};
    (void)io_uring_register_buffers_update_tag(&r.ring, static_cast<unsigned>(g.slot), &none, nullptr, 1);
    r.usedRegistrations[g.slot / 32] &= ~(1u << (g.slot % 32));
    g = ChunkQueue::Registration();
}

}  // namespace

void ChunkQueueRelease::operator()(ChunkQueue* queue) const {
    if (queue == nullptr) return;
    if (queue->ring != nullptr && queue->process == thisProcess()) {
        SharedRing& r = *queue->ring;
        waitOn(r, [&] { return queue->inFlight == 0; }, true, Clock::time_point());
        for (ChunkQueue::Registration& g : queue->registrations) {
            if (g.slot >= 0) unregisterSlot(*queue, g);
        }
    }
    // A queue a child inherited leaves its parent's ring alone.
    queue->~ChunkQueue();
}

ChunkQueueHandle makeChunkQueue(ChunkQueueRoom& room) {
    const char* off = std::getenv("OXM_DISABLE_IO_URING");
    if (off != nullptr && off[0] != '\0' && std::strcmp(off, "0") != 0) return ChunkQueueHandle();
    ChunkQueue* queue = new (room.bytes) ChunkQueue;
    if (attach(*queue) == nullptr) {
        queue->~ChunkQueue();
        return ChunkQueueHandle();
    }
    return ChunkQueueHandle(queue);
}

bool startChunks(ChunkQueue* queue, OxmHandle file, Transfer kind, Chunk* chunks, uint32_t count) {
    if (queue == nullptr || count > kChunkQueueDepth) return false;
    SharedRing* r = attach(*queue);
    if (r == nullptr) return false;
    std::lock_guard<std::mutex> guard(r->lock);
    return startLocked(*queue, file, kind, chunks, count);
}

void awaitChunks(ChunkQueue* queue, Chunk* chunks, uint32_t count) {
    (void)awaitChunksFor(queue, chunks, count, UINT32_MAX);
}

bool awaitChunksFor(ChunkQueue* queue, Chunk* chunks, uint32_t count, uint32_t timeoutMs) {
    // Chunks this process started are seen only under their ring's lock,
    // since whichever thread reaps may be settling them; chunks inherited
    // from a parent are on no ring of this process, and nothing else
    // touches them.
    if (queue == nullptr || queue->ring == nullptr || queue->process != thisProcess()) {
        moveInherited(chunks, count);
        return true;
    }
    const bool forever = timeoutMs == UINT32_MAX;
    const Clock::time_point deadline = forever ? Clock::time_point() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    return waitOn(*queue->ring, [&] { return (moveInherited(chunks, count), chunksDone(chunks, count)); }, forever,
                  deadline);
}

int32_t registerChunkMemory(ChunkQueue* queue, unsigned char* memory, uint32_t bytes) {
    if (queue == nullptr || memory == nullptr || bytes == 0) return -1;
    SharedRing* r = attach(*queue);
    if (r == nullptr) return -1;
    // The queue's own table is its owner's alone: a block it holds already
    // is found without the ring's lock.
    for (int32_t g = 0; g < static_cast<int32_t>(kChunkRegistrations); ++g) {
        const ChunkQueue::Registration& held = queue->registrations[g];
        if (held.slot >= 0 && held.memory == memory && held.bytes >= bytes) return g;
    }
    if (faultFires(FaultPoint::Register)) return -1;
    std::lock_guard<std::mutex> guard(r->lock);
    if (!r->registrations) return -1;
    int32_t g = 0;
    while (g < static_cast<int32_t>(kChunkRegistrations) && queue->registrations[g].slot >= 0) ++g;
    if (g == static_cast<int32_t>(kChunkRegistrations)) return -1;
    uint32_t slot = 0;
    while (slot < kRingRegistrations && (r->usedRegistrations[slot / 32] & (1u << (slot % 32))) != 0) ++slot;
    if (slot == kRingRegistrations) return -1;
    struct iovec block = {memory, bytes};
    // Refused past the locked-memory limit: the block then moves as plain memory.
    if (io_uring_register_buffers_update_tag(&r->ring, slot, &block, nullptr, 1) != 1) return -1;
    r->usedRegistrations[slot / 32] |= 1u << (slot % 32);
    queue->registrations[g] = {memory, bytes, static_cast<int32_t>(slot)};
    return g;
}

void unregisterChunkMemory(ChunkQueue* queue, int32_t registration, const unsigned char* memory) {
    if (queue == nullptr || registration < 0 || static_cast<uint32_t>(registration) >= kChunkRegistrations) return;
    ChunkQueue::Registration& g = queue->registrations[registration];
    if (g.slot < 0 || g.memory != memory || queue->ring == nullptr || queue->process != thisProcess()) return;
    unregisterSlot(*queue, g);
}

#else  // no io_uring: every batch is vectored

class ChunkQueue {};

void ChunkQueueRelease::operator()(ChunkQueue*) const {}
ChunkQueueHandle makeChunkQueue(ChunkQueueRoom&) { return ChunkQueueHandle(); }
bool startChunks(ChunkQueue*, OxmHandle, Transfer, Chunk*, uint32_t) { return false; }
void awaitChunks(ChunkQueue*, Chunk*, uint32_t) {}
bool awaitChunksFor(ChunkQueue*, Chunk*, uint32_t, uint32_t) { return true; }
int32_t registerChunkMemory(ChunkQueue*, unsigned char*, uint32_t) { return -1; }
void unregisterChunkMemory(ChunkQueue*, int32_t, const unsigned char*) {}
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
