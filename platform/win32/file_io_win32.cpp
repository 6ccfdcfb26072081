// The file seam over Win32 handles. Opens pass access, share, disposition and
// flags straight to CreateFileA (unbuffered ones also for overlapped use);
// transfers are ReadFile and WriteFile with the position in an OVERLAPPED
// record, waited for, so no transfer depends on the handle's file pointer.
// (On a synchronous handle the system does leave the pointer after each such
// transfer; nothing here reads it.)
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "chunk_batch.h"
#include "fault_injection.h"
#include "file_io.h"
#include "thread_event_win32.h"

namespace oxm {
namespace platform {
namespace {

thread_local SystemError threadSystemError = 0;

// Records why the call fails and returns false, for `return fail(...)`.
bool fail(DWORD code) {
    threadSystemError = static_cast<SystemError>(code);
    return false;
}

// An injected fault looks like a failing device.
bool injectedFailure() { return fail(ERROR_IO_DEVICE); }

HANDLE asHandle(OxmHandle file) { return static_cast<HANDLE>(file); }

OVERLAPPED atPosition(uint64_t position) {
    OVERLAPPED where;
    std::memset(&where, 0, sizeof where);
    where.Offset = static_cast<DWORD>(position);
    where.OffsetHigh = static_cast<DWORD>(position >> 32);
    return where;
}

// Positions past the largest signed 64-bit offset are not files' positions.
bool positionFits(uint64_t position, uint32_t bytes) {
    return position <= static_cast<uint64_t>(INT64_MAX) - bytes;
}


// One positioned call, waited for: the unbuffered handles are opened for
// overlapped use, where a call may return before it is done. It signals the
// calling thread's event, since copies of a clip may use the handle on other
// threads.
bool transferOnce(HANDLE file, bool reading, uint64_t position, unsigned char* at, uint32_t bytes, DWORD* n) {
    OVERLAPPED where = atPosition(position);
    where.hEvent = threadEvent();
    if (where.hEvent == nullptr) return false;
    BOOL done = reading ? ReadFile(file, at, bytes, n, &where) : WriteFile(file, at, bytes, n, &where);
    if (!done && GetLastError() == ERROR_IO_PENDING) done = GetOverlappedResult(file, &where, n, TRUE);
    return done != 0;
}

}  // namespace

SystemError lastSystemError() { return threadSystemError; }

void noteSystemError(SystemError code) { threadSystemError = code; }

void systemErrorText(SystemError code, char* text, uint32_t size) {
    if (text == nullptr || size == 0) return;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, size, nullptr);
    if (length == 0) {
        std::snprintf(text, size, "system error %lu", static_cast<unsigned long>(code));
        return;
    }
    // The system's texts end in a full stop and a line break; the library's
    // failure texts go on after them.
    uint32_t end = length < size ? length : size - 1;
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == ' ' ||
                       text[end - 1] == '.')) {
        --end;
    }
    text[end] = '\0';
}

void closeFile(OxmHandle handle) {
    if (handle != OXM_NO_HANDLE && handle != INVALID_HANDLE_VALUE) CloseHandle(asHandle(handle));
}

File openFile(const char* name, uint32_t access, uint32_t share, Disposition disposition, uint32_t flags,
              bool* created) {
    if (created != nullptr) *created = false;
    if (name == nullptr) return (fail(ERROR_INVALID_PARAMETER), File());
    holdIfArmed(FaultPoint::Open);
    if (faultFires(FaultPoint::Open)) return (injectedFailure(), File());
    if ((access & (kGenericRead | kGenericWrite)) == 0) return (fail(ERROR_INVALID_PARAMETER), File());
    // Unbuffered handles serve the frame transfers, whose chunks are put in
    // flight together: they are opened for overlapped use.
    if (flags & kNoBuffering) flags |= FILE_FLAG_OVERLAPPED;
    const HANDLE opened = CreateFileA(name, access, share, nullptr, static_cast<DWORD>(disposition), flags, nullptr);
    if (opened == INVALID_HANDLE_VALUE || opened == nullptr) return (fail(GetLastError()), File());
    // A creating disposition that found the file says so; otherwise this
    // very call made it.
    const bool made = disposition != Disposition::OpenExisting && GetLastError() != ERROR_ALREADY_EXISTS;
    File file(opened);
    // Consoles, pipes and other devices open by name too; only disk files
    // are clips or stills. A directory does not open without backup
    // semantics, so it never gets here.
    const DWORD type = GetFileType(opened);
    if (type != FILE_TYPE_DISK) {
        const DWORD why = type == FILE_TYPE_UNKNOWN ? GetLastError() : ERROR_INVALID_FUNCTION;
        return (fail(why != NO_ERROR ? why : ERROR_INVALID_FUNCTION), File());
    }
    if (created != nullptr) *created = made;
    return file;
}

bool discardEmptyFile(const char* name, OxmHandle file) {
    if (name == nullptr || file == OXM_NO_HANDLE) return false;
    BY_HANDLE_FILE_INFORMATION byHandle, byName;
    if (!GetFileInformationByHandle(asHandle(file), &byHandle) || byHandle.nFileSizeHigh != 0 ||
        byHandle.nFileSizeLow != 0) {
        return false;
    }
    // The name must still lead to this very file, not to one put in its place.
    const HANDLE named = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    const bool same = GetFileInformationByHandle(named, &byName) &&
                      byName.dwVolumeSerialNumber == byHandle.dwVolumeSerialNumber &&
                      byName.nFileIndexHigh == byHandle.nFileIndexHigh &&
                      byName.nFileIndexLow == byHandle.nFileIndexLow;
    CloseHandle(named);
    return same && DeleteFileA(name) != 0;
}

bool readAt(OxmHandle file, uint64_t position, void* buffer, uint32_t bytes, uint32_t* done) {
    uint32_t moved = 0;
    bool ok = true;
    if (file == OXM_NO_HANDLE) {
        ok = fail(ERROR_INVALID_HANDLE);
    } else if (!positionFits(position, bytes)) {
        ok = fail(ERROR_INVALID_PARAMETER);
    } else {
        bytes = faultLimit(FaultPoint::Read, bytes, &ok);
        if (!ok) injectedFailure();
    }
    auto* to = static_cast<unsigned char*>(buffer);
    while (ok && moved < bytes) {
        DWORD n = 0;
        if (!transferOnce(asHandle(file), true, position + moved, to + moved, bytes - moved, &n)) {
            // Reading from the end on is a short read, not a failure.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            ok = fail(GetLastError());
        } else if (n == 0) {
            break;
        } else {
            moved += n;
        }
    }
    if (done != nullptr) *done = moved;
    return ok;
}

bool writeAt(OxmHandle file, uint64_t position, const void* buffer, uint32_t bytes, uint32_t* done) {
    uint32_t moved = 0;
    bool ok = true;
    bool cut = false;
    if (file == OXM_NO_HANDLE) {
        ok = fail(ERROR_INVALID_HANDLE);
    } else if (!positionFits(position, bytes)) {
        ok = fail(ERROR_INVALID_PARAMETER);
    } else {
        const uint32_t allowed = faultLimit(FaultPoint::Write, bytes, &ok);
        if (!ok) injectedFailure();
        cut = allowed < bytes;  // a short write is a failure of the device: the disk is full
        bytes = allowed;
    }
    // WriteFile only reads the buffer; the cast serves the shared helper.
    auto* from = const_cast<unsigned char*>(static_cast<const unsigned char*>(buffer));
    while (ok && moved < bytes) {
        DWORD n = 0;
        if (!transferOnce(asHandle(file), false, position + moved, from + moved, bytes - moved, &n)) {
            ok = fail(GetLastError());
        } else if (n == 0) {
            ok = fail(ERROR_DISK_FULL);
        } else {
            moved += n;
        }
    }
    if (ok && cut) fail(ERROR_DISK_FULL);
    if (done != nullptr) *done = moved;
    return ok;
}

bool fileSize(OxmHandle file, uint64_t* size) {
    if (file == OXM_NO_HANDLE) return fail(ERROR_INVALID_HANDLE);
    if (faultFires(FaultPoint::Size)) return injectedFailure();
    LARGE_INTEGER bytes;
    if (!GetFileSizeEx(asHandle(file), &bytes)) return fail(GetLastError());
    if (bytes.QuadPart < 0) return fail(ERROR_INVALID_DATA);
    *size = static_cast<uint64_t>(bytes.QuadPart);
    return true;
}

bool fileIdentity(OxmHandle file, FileIdentity* identity) {
    if (file == OXM_NO_HANDLE) return fail(ERROR_INVALID_HANDLE);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(asHandle(file), &info)) return fail(GetLastError());
    identity->volume = info.dwVolumeSerialNumber;
    identity->file = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
}

// The one call that uses the file pointer: SetEndOfFile ends the file where
// the pointer stands. Callers serialise the calls on one clip, and no
// transfer reads the pointer, so moving it here disturbs nothing.
bool setFileSize(OxmHandle file, uint64_t size) {
    if (file == OXM_NO_HANDLE) return fail(ERROR_INVALID_HANDLE);
    if (size > static_cast<uint64_t>(INT64_MAX)) return fail(ERROR_INVALID_PARAMETER);
    if (faultFires(FaultPoint::Resize)) return injectedFailure();
    LARGE_INTEGER where;
    where.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(asHandle(file), where, nullptr, FILE_BEGIN)) return fail(GetLastError());
    return SetEndOfFile(asHandle(file)) != 0 || fail(GetLastError());
}

bool directAlignment(OxmHandle file, uint32_t* bytes) {
    if (file == OXM_NO_HANDLE) return fail(ERROR_INVALID_HANDLE);
    int64_t injected = -1;
    if (faultValue(FaultPoint::Alignment, &injected)) {
        if (injected <= 0) return injectedFailure();
        *bytes = static_cast<uint32_t>(injected);
        return true;
    }
    // Unbuffered transfers need positions and sizes in whole logical sectors
    // and memory aligned to the physical sector.
    FILE_STORAGE_INFO storage;
    if (GetFileInformationByHandleEx(asHandle(file), FileStorageInfo, &storage, sizeof storage) &&
        storage.LogicalBytesPerSector != 0) {
        const DWORD physical = storage.PhysicalBytesPerSectorForPerformance;
        *bytes = physical > storage.LogicalBytesPerSector ? physical : storage.LogicalBytesPerSector;
        return true;
    }
    // Older systems: the sector size of the volume that holds the file.
    char path[MAX_PATH + 8];
    const DWORD length = GetFinalPathNameByHandleA(asHandle(file), path, MAX_PATH, VOLUME_NAME_DOS);
    if (length == 0 || length >= MAX_PATH) return fail(length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE);
    char root[MAX_PATH + 8];
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!GetVolumePathNameA(path, root, MAX_PATH) ||
        !GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters) ||
        bytesPerSector == 0) {
        return fail(GetLastError() != NO_ERROR ? GetLastError() : ERROR_NOT_SUPPORTED);
    }
    *bytes = bytesPerSector;
    return true;
}

// A cached write is not seen by a later unbuffered read of the same bytes
// until it is flushed, so files whose chunks miss the sector grid stay
// buffered here.
bool directReadsBesideBufferedWrites() { return false; }

// An unbuffered handle takes whole sectors only, and a handle's buffering
// is fixed at its open: a clip keeps a buffered handle beside it.
bool unbufferedTakesAnyTransfer() { return false; }

bool makeUnbuffered(OxmHandle) { return fail(ERROR_NOT_SUPPORTED); }

}  // namespace platform
}  // namespace oxm
