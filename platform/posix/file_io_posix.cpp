// The file seam over POSIX descriptors. Unbuffered means O_DIRECT; a file
// system that refuses it fails the open, so callers fall back to buffered
// tries exactly as they would on a volume that refuses unbuffered handles.
#include "file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fault_injection.h"

namespace oxm {
namespace platform {

OxmHandle openFile(const char* name, uint32_t access, uint32_t /*share: POSIX has no share modes*/,
                   Disposition disposition, uint32_t flags) {
    if (name == nullptr || faultFires(FaultPoint::Open)) return OXM_NO_HANDLE;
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
        return OXM_NO_HANDLE;
    }
    switch (disposition) {
        case Disposition::CreateAlways: mode |= O_CREAT | O_TRUNC; break;
        case Disposition::OpenAlways: mode |= O_CREAT; break;
        case Disposition::OpenExisting: break;
    }
#ifdef O_DIRECT
    if (flags & kNoBuffering) mode |= O_DIRECT;
#else
    if (flags & kNoBuffering) return OXM_NO_HANDLE;
#endif
    int fd;
    do {
        fd = ::open(name, mode, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return OXM_NO_HANDLE;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return OXM_NO_HANDLE;
    }
#ifdef POSIX_FADV_SEQUENTIAL
    if (flags & kSequentialScan) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return fd;
}

void closeFile(OxmHandle handle) {
    if (handle != OXM_NO_HANDLE) ::close(handle);
}

bool seekFile(OxmHandle handle, uint64_t position) {
    if (handle == OXM_NO_HANDLE || position > static_cast<uint64_t>(INT64_MAX)) return false;
    if (faultFires(FaultPoint::Seek)) return false;
    return ::lseek(handle, static_cast<off_t>(position), SEEK_SET) != static_cast<off_t>(-1);
}

bool readFile(OxmHandle handle, void* buffer, uint32_t bytes, uint32_t* done) {
    uint32_t moved = 0;
    bool ok = handle != OXM_NO_HANDLE;
    if (ok) bytes = faultLimit(FaultPoint::Read, bytes, &ok);
    auto* at = static_cast<unsigned char*>(buffer);
    while (ok && moved < bytes) {
        const ssize_t n = ::read(handle, at + moved, bytes - moved);
        if (n > 0) {
            moved += static_cast<uint32_t>(n);
        } else if (n == 0) {
            break;  // end of file: a short read that still succeeds
        } else if (errno != EINTR) {
            ok = false;
        }
    }
    if (done != nullptr) *done = moved;
    return ok;
}

bool writeFile(OxmHandle handle, const void* buffer, uint32_t bytes, uint32_t* done) {
    uint32_t moved = 0;
    bool ok = handle != OXM_NO_HANDLE;
    if (ok) bytes = faultLimit(FaultPoint::Write, bytes, &ok);
    const auto* at = static_cast<const unsigned char*>(buffer);
    while (ok && moved < bytes) {
        const ssize_t n = ::write(handle, at + moved, bytes - moved);
        if (n > 0) {
            moved += static_cast<uint32_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            ok = false;
        }
    }
    if (done != nullptr) *done = moved;
    return ok;
}

bool fileSize(OxmHandle handle, uint64_t* size) {
    struct stat st;
    if (handle == OXM_NO_HANDLE || ::fstat(handle, &st) != 0 || st.st_size < 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool truncateAtPointer(OxmHandle handle) {
    if (handle == OXM_NO_HANDLE || faultFires(FaultPoint::Truncate)) return false;
    const off_t here = ::lseek(handle, 0, SEEK_CUR);
    if (here < 0) return false;
    int rc;
    do {
        rc = ::ftruncate(handle, here);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

}  // namespace platform
}  // namespace oxm
