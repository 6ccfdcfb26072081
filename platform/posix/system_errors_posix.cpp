// errno values as the library's failure classes.
#include "system_errors.h"

#include <cerrno>
#include <sys/stat.h>

namespace oxm {
namespace platform {

OXMLIB_ERROR classifySystemError(SystemError code) {
    if (code == kNotRegularFile) return OXMLIB_ERROR_NOT_A_CLIP;
    switch (static_cast<int>(code)) {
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
        case EDQUOT:
        case EFBIG:
            return OXMLIB_ERROR_NO_SPACE;
        case ENOMEM:
            return OXMLIB_ERROR_NO_MEMORY;
        case EINVAL:
        case ENAMETOOLONG:
        case EOVERFLOW:
            return OXMLIB_ERROR_ARGUMENT;
        default:
            return OXMLIB_ERROR_IO;
    }
}

bool isSystemCode(SystemError code) { return code != 0 && code != kNotRegularFile; }

bool notOpenForWriting(SystemError code) { return code == static_cast<SystemError>(EBADF); }

SystemError noSuchFileCode() { return static_cast<SystemError>(ENOENT); }

bool pathExists(const char* path, SystemError* why) {
    struct stat st;
    if (path != nullptr && ::stat(path, &st) == 0) return true;
    *why = path == nullptr ? static_cast<SystemError>(EINVAL) : static_cast<SystemError>(errno);
    return false;
}

}  // namespace platform
}  // namespace oxm
