// The one table from the system's failure codes to the library's failure
// classes, header-only so that the library, the imaging kit, the oxm tool
// and the Python module (which see only the public header and base's
// header-only helpers) all class a code alike. A code is errno on POSIX and
// GetLastError() on Windows; the Windows codes are written as their numbers
// so that this header needs no system header beyond <cerrno>.
#ifndef OXMLIB2_BASE_SYSTEM_ERROR_CLASS_H
#define OXMLIB2_BASE_SYSTEM_ERROR_CLASS_H

#include <cerrno>
#include <cstdint>

#include "OxmFile.h"

namespace oxm {

// errno: a name that names nothing is NOT_FOUND, a refusal ACCESS, a folder
// or a device where a file was wanted NOT_A_CLIP, a full disk NO_SPACE, a
// name or value the system will not take (or a file that exists where a new
// one was asked for) ARGUMENT, anything the library has
// no better word for IO.
constexpr OXMLIB_ERROR classOfErrno(int32_t code) {
    switch (code) {
        case ENOENT:
        case ENOTDIR:
            return OXMLIB_ERROR_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EBADF:
        case ETXTBSY:
            return OXMLIB_ERROR_ACCESS;
        case EISDIR:
        case ENXIO:
            return OXMLIB_ERROR_NOT_A_CLIP;
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
        case EFBIG:
            return OXMLIB_ERROR_NO_SPACE;
        case ENOMEM:
            return OXMLIB_ERROR_NO_MEMORY;
        case EEXIST:
        case EINVAL:
        case ENAMETOOLONG:
        case EOVERFLOW:
            return OXMLIB_ERROR_ARGUMENT;
        default:
            return OXMLIB_ERROR_IO;
    }
}

// GetLastError(), by the same rule.
constexpr OXMLIB_ERROR classOfWindowsError(uint32_t code) {
    switch (code) {
        case 2:    // ERROR_FILE_NOT_FOUND
        case 3:    // ERROR_PATH_NOT_FOUND
        case 15:   // ERROR_INVALID_DRIVE
        case 53:   // ERROR_BAD_NETPATH
        case 161:  // ERROR_BAD_PATHNAME
            return OXMLIB_ERROR_NOT_FOUND;
        case 5:   // ERROR_ACCESS_DENIED
        case 19:  // ERROR_WRITE_PROTECT
        case 32:  // ERROR_SHARING_VIOLATION
        case 33:  // ERROR_LOCK_VIOLATION
            return OXMLIB_ERROR_ACCESS;
        case 267:  // ERROR_DIRECTORY
            return OXMLIB_ERROR_NOT_A_CLIP;
        case 39:   // ERROR_HANDLE_DISK_FULL
        case 112:  // ERROR_DISK_FULL
            return OXMLIB_ERROR_NO_SPACE;
        case 8:   // ERROR_NOT_ENOUGH_MEMORY
        case 14:  // ERROR_OUTOFMEMORY
            return OXMLIB_ERROR_NO_MEMORY;
        case 38:  // ERROR_HANDLE_EOF
            return OXMLIB_ERROR_END;
        case 6:    // ERROR_INVALID_HANDLE
        case 80:   // ERROR_FILE_EXISTS
        case 87:   // ERROR_INVALID_PARAMETER
        case 123:  // ERROR_INVALID_NAME
        case 183:  // ERROR_ALREADY_EXISTS
        case 206:  // ERROR_FILENAME_EXCED_RANGE
            return OXMLIB_ERROR_ARGUMENT;
        default:
            return OXMLIB_ERROR_IO;
    }
}

// The system's own code on the system this is built for.
constexpr OXMLIB_ERROR classOfSystemCode(int32_t code) {
#ifdef _WIN32
    return classOfWindowsError(static_cast<uint32_t>(code));
#else
    return classOfErrno(code);
#endif
}

}  // namespace oxm

#endif
