// The file seam over POSIX descriptors. Unbuffered means O_DIRECT; a file
// system that refuses it fails the open, so callers fall back to buffered
// tries exactly as they would on a volume that refuses unbuffered handles.
// Transfers are pread and pwrite (positioned_io.h, which also takes what an
// unbuffered descriptor's alignment does not meet): the descriptor's offset
// is never used.
#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "chunk_batch.h"
#include "fault_injection.h"
#include "positioned_io.h"

namespace oxm {
namespace platform {
namespace {

thread_local SystemError threadSystemError = 0;

// Records why the call fails and returns false, for `return fail(...)`.
bool fail(int code) {
    threadSystemError = static_cast<SystemError>(code);
    return false;
}

// An injected fault looks like a failing device.
bool injectedFailure() { return fail(EIO); }

int openRetrying(const char* name, int mode) {
    int fd;
    do {
        fd = ::open(name, mode, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens without waiting on anything: O_NONBLOCK keeps a FIFO or a device
// from blocking the open, and what is not a regular file is closed at once.
// The creating dispositions first try to create the file exclusively, so
// that the caller learns whether this very call made it.
int openRegular(const char* name, int mode, Disposition disposition, bool* created) {
    mode |= O_NONBLOCK;
    int fd = -1;
    if (disposition != Disposition::OpenExisting) {
        fd = openRetrying(name, mode | O_CREAT | O_EXCL);
        if (fd >= 0) *created = true;
        if (fd < 0 && errno != EEXIST) return -1;
    }
    if (fd < 0) {
        fd = openRetrying(name, mode | (disposition == Disposition::CreateAlways ? O_TRUNC : 0));
        if (fd < 0) return -1;
    }
    struct stat st;
    int refused = 0;
    if (::fstat(fd, &st) != 0) {
        refused = errno;
    } else if (!S_ISREG(st.st_mode)) {
        refused = S_ISDIR(st.st_mode) ? EISDIR : -1;
    }
    if (refused != 0) {
        ::close(fd);
        errno = refused;
        return -1;
    }
    // Regular files never block; clearing the flag keeps the descriptor
    // plain for callers who are given it.
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The logical block size of the device that holds the file, from sysfs: the
// device's own queue, or its parent's for a partition.
bool logicalSectorSize(dev_t device, uint32_t* bytes) {
    char path[96];
    for (const char* queue : {"queue", "../queue"}) {
        std::snprintf(path, sizeof path, "/sys/dev/block/%u:%u/%s/logical_block_size", major(device), minor(device),
                      queue);
        FILE* f = std::fopen(path, "re");
        if (f == nullptr) continue;
        unsigned value = 0;
        const bool read = std::fscanf(f, "%u", &value) == 1;
        std::fclose(f);
        if (read && value != 0) {
            *bytes = value;
            return true;
        }
    }
    return false;
}

}  // namespace

SystemError lastSystemError() { return threadSystemError; }

void noteSystemError(SystemError code) { threadSystemError = code; }

void systemErrorText(SystemError code, char* text, uint32_t size) {
    if (text == nullptr || size == 0) return;
    if (code == kNotRegularFile) {
        std::snprintf(text, size, "not a regular file");
        return;
    }
    // strerror_r comes in two shapes; strerror's text is copied at once.
    std::snprintf(text, size, "%s", std::strerror(static_cast<int>(code)));
}

void closeFile(OxmHandle handle) {
    if (handle != OXM_NO_HANDLE) ::close(handle);
}

File openFile(const char* name, uint32_t access, uint32_t /*share: POSIX has no share modes*/,
              Disposition disposition, uint32_t flags, bool* created) {
    bool made = false;
    if (created != nullptr) *created = false;
    if (name == nullptr) return (fail(EINVAL), File());
    holdIfArmed(FaultPoint::Open);
    if (faultFires(FaultPoint::Open)) return (injectedFailure(), File());
    int mode = O_CLOEXEC;
    const bool wantRead = (access & kGenericRead) != 0;
    const bool wantWrite = (access & kGenericWrite) != 0;
    if (wantRead && wantWrite) {
        mode |= O_RDWR;
    } else if (wantWrite) {
        mode |= O_WRONLY;
    } else if (wantRead) {
        mode |= O_RDONLY;
    } else {
        return (fail(EINVAL), File());
    }
#ifdef O_DIRECT
    if (flags & kNoBuffering) mode |= O_DIRECT;
#else
    if (flags & kNoBuffering) return (fail(EINVAL), File());
#endif
    const int fd = openRegular(name, mode, disposition, &made);
    if (fd < 0) {
        threadSystemError = errno == -1 ? kNotRegularFile : static_cast<SystemError>(errno);
        return File();
    }
    if (created != nullptr) *created = made;
#ifdef POSIX_FADV_SEQUENTIAL
    if (flags & kSequentialScan) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return File(fd);
}

bool discardEmptyFile(const char* name, OxmHandle file) {
    struct stat byHandle, byName;
    if (name == nullptr || file == OXM_NO_HANDLE || ::fstat(file, &byHandle) != 0 || byHandle.st_size != 0 ||
        ::stat(name, &byName) != 0 || byName.st_dev != byHandle.st_dev || byName.st_ino != byHandle.st_ino) {
        return false;
    }
    return ::unlink(name) == 0;
}

bool readAt(OxmHandle file, uint64_t position, void* buffer, uint32_t bytes, uint32_t* done) {
    uint32_t moved = 0;
    bool ok = true;
    if (file == OXM_NO_HANDLE || position > static_cast<uint64_t>(INT64_MAX) - bytes) {
        ok = fail(file == OXM_NO_HANDLE ? EBADF : EINVAL);
    } else {
        bytes = faultLimit(FaultPoint::Read, bytes, &ok);
        if (!ok) injectedFailure();
    }
    auto* at = static_cast<unsigned char*>(buffer);
    while (ok && moved < bytes) {
        const ssize_t n = readPositioned(file, at + moved, bytes - moved, static_cast<off_t>(position + moved));
        if (n > 0) {
            moved += static_cast<uint32_t>(n);
        } else if (n == 0) {
            break;  // end of file: a short read that still succeeds
        } else if (errno != EINTR) {
            ok = fail(errno);
        }
    }
    if (done != nullptr) *done = moved;
    return ok;
}

bool writeAt(OxmHandle file, uint64_t position, const void* buffer, uint32_t bytes, uint32_t* done) {
    uint32_t moved = 0;
    bool ok = true;
    bool cut = false;
    if (file == OXM_NO_HANDLE || position > static_cast<uint64_t>(INT64_MAX) - bytes) {
        ok = fail(file == OXM_NO_HANDLE ? EBADF : EINVAL);
    } else {
        const uint32_t allowed = faultLimit(FaultPoint::Write, bytes, &ok);
        if (!ok) injectedFailure();
        cut = allowed < bytes;  // a short write is a failure of the device: the disk is full
        bytes = allowed;
    }
    const auto* at = static_cast<const unsigned char*>(buffer);
    while (ok && moved < bytes) {
        const ssize_t n = writePositioned(file, at + moved, bytes - moved, static_cast<off_t>(position + moved));
        if (n > 0) {
            moved += static_cast<uint32_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            ok = fail(n == 0 ? ENOSPC : errno);
        }
    }
    if (ok && cut) fail(ENOSPC);
    if (done != nullptr) *done = moved;
    return ok;
}

bool fileSize(OxmHandle file, uint64_t* size) {
    struct stat st;
    if (file == OXM_NO_HANDLE) return fail(EBADF);
    if (faultFires(FaultPoint::Size)) return injectedFailure();
    if (::fstat(file, &st) != 0) return fail(errno);
    if (st.st_size < 0) return fail(EOVERFLOW);
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool fileIdentity(OxmHandle file, FileIdentity* identity) {
    struct stat st;
    if (file == OXM_NO_HANDLE) return fail(EBADF);
    if (::fstat(file, &st) != 0) return fail(errno);
    identity->volume = static_cast<uint64_t>(st.st_dev);
    identity->file = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool setFileSize(OxmHandle file, uint64_t size) {
    if (file == OXM_NO_HANDLE) return fail(EBADF);
    if (size > static_cast<uint64_t>(INT64_MAX)) return fail(EFBIG);
    if (faultFires(FaultPoint::Resize)) return injectedFailure();
    int rc;
    do {
        rc = ::ftruncate(file, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return true;
    // Linux refuses a descriptor opened for reading only with EINVAL, as it
    // refuses a bad size; a write says EBADF there. Say the same for both, so
    // a cut of a clip opened for reading says why.
    const int error = errno;
    const int flags = ::fcntl(file, F_GETFL);
    if (error == EINVAL && flags != -1 && (flags & O_ACCMODE) == O_RDONLY) return fail(EBADF);
    return fail(error);
}

bool directAlignment(OxmHandle file, uint32_t* bytes) {
    if (file == OXM_NO_HANDLE) return fail(EBADF);
    int64_t injected = -1;
    if (faultValue(FaultPoint::Alignment, &injected)) {
        if (injected <= 0) return injectedFailure();
        *bytes = static_cast<uint32_t>(injected);
        return true;
    }
#if defined(STATX_DIOALIGN)
    struct statx sx;
    if (::statx(file, "", AT_EMPTY_PATH, STATX_DIOALIGN, &sx) == 0 && (sx.stx_mask & STATX_DIOALIGN) != 0 &&
        sx.stx_dio_offset_align != 0) {
        *bytes = sx.stx_dio_offset_align > sx.stx_dio_mem_align ? sx.stx_dio_offset_align : sx.stx_dio_mem_align;
        return true;
    }
#endif
    struct stat st;
    if (::fstat(file, &st) != 0) return fail(errno);
    return logicalSectorSize(st.st_dev, bytes) || fail(ENOTSUP);
}

bool directReadsBesideBufferedWrites() { return true; }

bool unbufferedTakesAnyTransfer() { return true; }

bool makeUnbuffered(OxmHandle file) {
    // It stands in for the unbuffered open other systems make, and takes
    // that open's fault turn.
    if (faultFires(FaultPoint::Open)) return injectedFailure();
#ifdef O_DIRECT
    const int flags = ::fcntl(file, F_GETFL);
    if (flags == -1) return fail(errno);
    if ((flags & O_DIRECT) != 0) return true;
    // A file system without unbuffered transfers refuses the flag here, as
    // it would refuse an open with it.
    return ::fcntl(file, F_SETFL, flags | O_DIRECT) == 0 || fail(errno);
#else
    (void)file;
    return fail(EINVAL);
#endif
}

}  // namespace platform
}  // namespace oxm
