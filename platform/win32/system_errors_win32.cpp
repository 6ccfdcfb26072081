// GetLastError() codes as the library's failure classes.
#include "system_errors.h"

#include <windows.h>

namespace oxm {
namespace platform {

OXMLIB_ERROR classifySystemError(SystemError code) {
    if (code == kNotRegularFile) return OXMLIB_ERROR_NOT_A_CLIP;
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_PATHNAME:
            return OXMLIB_ERROR_NOT_FOUND;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return OXMLIB_ERROR_ACCESS;
        case ERROR_DIRECTORY:
            return OXMLIB_ERROR_NOT_A_CLIP;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return OXMLIB_ERROR_NO_SPACE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return OXMLIB_ERROR_NO_MEMORY;
        case ERROR_HANDLE_EOF:
            return OXMLIB_ERROR_END;
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_INVALID_HANDLE:
            return OXMLIB_ERROR_ARGUMENT;
        default:
            return OXMLIB_ERROR_IO;
    }
}

bool isSystemCode(SystemError code) { return code != 0 && code != kNotRegularFile; }

bool notOpenForWriting(SystemError) { return false; }

SystemError noSuchFileCode() { return ERROR_FILE_NOT_FOUND; }

bool pathExists(const char* path, SystemError* why) {
    if (path != nullptr && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
    *why = path == nullptr ? static_cast<SystemError>(ERROR_INVALID_PARAMETER) : GetLastError();
    return false;
}

}  // namespace platform
}  // namespace oxm
