// A block device with a fixed latency per request, for the playout
// benchmark: a FUSE file system whose root is one regular file passing reads
// and writes through to a backing file (on tmpfs), each answered only after
// a chosen delay. A loop device with direct I/O over the mounted file then
// turns every block request into one such request.
//
// The delay does not hold a thread: a request is queued with its deadline
// and one of a few answering threads serves it when the deadline has passed.
// So requests overlap as they would on a device with a deep queue, and the
// device's depth is set by its users, not by a thread count.
//
//   latency_device BACKING MOUNTPOINT [DELAY_US]
// MOUNTPOINT is a regular file; DELAY_US defaults to OXM_LATENCY_US, else
// 1000. Runs in the foreground until unmounted (or SIGINT / SIGTERM).
#define FUSE_USE_VERSION 34
#include <fuse_lowlevel.h>

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kAnswerers = 8 };

typedef struct Request {
    struct Request* next;
    fuse_req_t req;
    uint64_t due;  // CLOCK_MONOTONIC nanoseconds
    off_t offset;
    size_t size;
    char* data;  // a write's bytes (the kernel's buffer is gone after the call)
    int isWrite;
} Request;

static int backing = -1;
static uint64_t delayNs = 1000000;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed;  // on CLOCK_MONOTONIC, as the deadlines are
// Requests in order of deadline; all have the same delay, so arrival order is
// deadline order and a list with a tail suffices.
static Request* head = NULL;
static Request* tail = NULL;
static int stopping = 0;

static uint64_t nowNs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

static void enqueue(Request* r) {
    r->due = nowNs() + delayNs;
    r->next = NULL;
    pthread_mutex_lock(&lock);
    if (tail != NULL) {
        tail->next = r;
    } else {
        head = r;
    }
    tail = r;
    pthread_cond_broadcast(&changed);
    pthread_mutex_unlock(&lock);
}

static void serve(Request* r) {
    if (r->isWrite) {
        const ssize_t n = pwrite(backing, r->data, r->size, r->offset);
        if (n < 0) {
            fuse_reply_err(r->req, errno);
        } else {
            fuse_reply_write(r->req, (size_t)n);
        }
        free(r->data);
    } else {
        // Straight from the backing file: spliced into the kernel's request
        // where it can be, so that the device's own copying stays small
        // beside the latency it stands for.
        struct fuse_bufvec data = FUSE_BUFVEC_INIT(r->size);
        data.buf[0].flags = FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK;
        data.buf[0].fd = backing;
        data.buf[0].pos = r->offset;
        fuse_reply_data(r->req, &data, FUSE_BUF_SPLICE_MOVE);
    }
    free(r);
}

static void* answerer(void* unused) {
    (void)unused;
    pthread_mutex_lock(&lock);
    for (;;) {
        if (head == NULL) {
            if (stopping) break;
            pthread_cond_wait(&changed, &lock);
            continue;
        }
        const uint64_t now = nowNs();
        if (head->due > now) {
            struct timespec until;
            clock_gettime(CLOCK_MONOTONIC, &until);
            const uint64_t wait = head->due - now;
            until.tv_sec += (time_t)(wait / 1000000000u);
            until.tv_nsec += (long)(wait % 1000000000u);
            if (until.tv_nsec >= 1000000000L) {
                until.tv_nsec -= 1000000000L;
                ++until.tv_sec;
            }
            pthread_cond_timedwait(&changed, &lock, &until);
            continue;
        }
        Request* r = head;
        head = r->next;
        if (head == NULL) tail = NULL;
        pthread_mutex_unlock(&lock);
        serve(r);
        pthread_mutex_lock(&lock);
    }
    pthread_mutex_unlock(&lock);
    return NULL;
}

static int statOfRoot(struct stat* st) {
    if (fstat(backing, st) != 0) return errno;
    st->st_ino = FUSE_ROOT_ID;
    st->st_mode = S_IFREG | 0600;
    st->st_nlink = 1;
    return 0;
}

static void onInit(void* userdata, struct fuse_conn_info* conn) {
    (void)userdata;
    // Requests from the loop device's direct I/O are background requests in
    // the kernel: without this the device's queue would stop at 12.
    conn->max_background = 1024;
    conn->congestion_threshold = 768;
    if (conn->capable & FUSE_CAP_ASYNC_DIO) conn->want |= FUSE_CAP_ASYNC_DIO;
    if (conn->capable & FUSE_CAP_SPLICE_WRITE) conn->want |= FUSE_CAP_SPLICE_WRITE;
}

static void onGetattr(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi) {
    (void)fi;
    struct stat st;
    const int error = ino == FUSE_ROOT_ID ? statOfRoot(&st) : ENOENT;
    if (error != 0) {
        fuse_reply_err(req, error);
    } else {
        fuse_reply_attr(req, &st, 0);
    }
}

static void onOpen(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi) {
    if (ino != FUSE_ROOT_ID) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    // No page cache in FUSE: every read reaches the device.
    fi->direct_io = 1;
    fuse_reply_open(req, fi);
}

static void onRead(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, struct fuse_file_info* fi) {
    (void)ino;
    (void)fi;
    Request* r = calloc(1, sizeof *r);
    if (r == NULL) {
        fuse_reply_err(req, ENOMEM);
        return;
    }
    r->req = req;
    r->offset = offset;
    r->size = size;
    enqueue(r);
}

static void onWrite(fuse_req_t req, fuse_ino_t ino, const char* buf, size_t size, off_t offset,
                    struct fuse_file_info* fi) {
    (void)ino;
    (void)fi;
    Request* r = calloc(1, sizeof *r);
    char* copy = malloc(size != 0 ? size : 1);
    if (r == NULL || copy == NULL) {
        free(r);
        free(copy);
        fuse_reply_err(req, ENOMEM);
        return;
    }
    memcpy(copy, buf, size);
    r->req = req;
    r->offset = offset;
    r->size = size;
    r->data = copy;
    r->isWrite = 1;
    enqueue(r);
}

static void onFsync(fuse_req_t req, fuse_ino_t ino, int datasync, struct fuse_file_info* fi) {
    (void)ino;
    (void)datasync;
    (void)fi;
    // Writes are answered once they are in the backing file; tmpfs keeps nothing else.
    fuse_reply_err(req, 0);
}

static void onFlush(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi) {
    (void)ino;
    (void)fi;
    fuse_reply_err(req, 0);
}

static void onRelease(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi) {
    (void)ino;
    (void)fi;
    fuse_reply_err(req, 0);
}

static const struct fuse_lowlevel_ops operations = {
    .init = onInit,
    .getattr = onGetattr,
    .open = onOpen,
    .read = onRead,
    .write = onWrite,
    .flush = onFlush,
    .release = onRelease,
    .fsync = onFsync,
};

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: %s BACKING MOUNTPOINT [DELAY_US]\n", argv[0]);
        return 2;
    }
    const char* delayText = argc == 4 ? argv[3] : getenv("OXM_LATENCY_US");
    if (delayText != NULL && *delayText != '\0') {
        char* end = NULL;
        const unsigned long long us = strtoull(delayText, &end, 10);
        if (*end != '\0' || us > 10000000ull) {
            fprintf(stderr, "delay %s: microseconds from 0 to 10000000, please\n", delayText);
            return 2;
        }
        delayNs = us * 1000u;
    }
    pthread_condattr_t onMonotonic;
    pthread_condattr_init(&onMonotonic);
    pthread_condattr_setclock(&onMonotonic, CLOCK_MONOTONIC);
    pthread_cond_init(&changed, &onMonotonic);
    pthread_condattr_destroy(&onMonotonic);
    backing = open(argv[1], O_RDWR);
    if (backing < 0) {
        perror(argv[1]);
        return 1;
    }
    char* fuseArgv[] = {argv[0], NULL};
    struct fuse_args args = FUSE_ARGS_INIT(1, fuseArgv);
    struct fuse_session* session = fuse_session_new(&args, &operations, sizeof operations, NULL);
    if (session == NULL) return 1;
    int result = 1;
    if (fuse_set_signal_handlers(session) == 0) {
        if (fuse_session_mount(session, argv[2]) == 0) {
            pthread_t threads[kAnswerers];
            int started = 0;
            while (started < kAnswerers && pthread_create(&threads[started], NULL, answerer, NULL) == 0) ++started;
            if (started > 0) result = fuse_session_loop(session) == 0 ? 0 : 1;
            pthread_mutex_lock(&lock);
            stopping = 1;
            pthread_cond_broadcast(&changed);
            pthread_mutex_unlock(&lock);
            for (int i = 0; i < started; ++i) pthread_join(threads[i], NULL);
            fuse_session_unmount(session);
        }
        fuse_remove_signal_handlers(session);
    }
    fuse_session_destroy(session);
    fuse_opt_free_args(&args);
    close(backing);
    return result;
}
