// GetLastError() codes as the library's failure classes.
#include "system_errors.h"

#include <windows.h>

#include "base/system_error_class.h"

namespace oxm {
namespace platform {

// The shared table names these codes by number.
static_assert(classOfWindowsError(ERROR_FILE_NOT_FOUND) == OXMLIB_ERROR_NOT_FOUND &&
                  classOfWindowsError(ERROR_PATH_NOT_FOUND) == OXMLIB_ERROR_NOT_FOUND &&
                  classOfWindowsError(ERROR_BAD_NETPATH) == OXMLIB_ERROR_NOT_FOUND &&
                  classOfWindowsError(ERROR_INVALID_DRIVE) == OXMLIB_ERROR_NOT_FOUND &&
                  classOfWindowsError(ERROR_BAD_PATHNAME) == OXMLIB_ERROR_NOT_FOUND &&
                  classOfWindowsError(ERROR_ACCESS_DENIED) == OXMLIB_ERROR_ACCESS &&
                  classOfWindowsError(ERROR_SHARING_VIOLATION) == OXMLIB_ERROR_ACCESS &&
                  classOfWindowsError(ERROR_LOCK_VIOLATION) == OXMLIB_ERROR_ACCESS &&
                  classOfWindowsError(ERROR_WRITE_PROTECT) == OXMLIB_ERROR_ACCESS &&
                  classOfWindowsError(ERROR_DIRECTORY) == OXMLIB_ERROR_NOT_A_CLIP &&
                  classOfWindowsError(ERROR_DISK_FULL) == OXMLIB_ERROR_NO_SPACE &&
                  classOfWindowsError(ERROR_HANDLE_DISK_FULL) == OXMLIB_ERROR_NO_SPACE &&
                  classOfWindowsError(ERROR_NOT_ENOUGH_MEMORY) == OXMLIB_ERROR_NO_MEMORY &&
                  classOfWindowsError(ERROR_OUTOFMEMORY) == OXMLIB_ERROR_NO_MEMORY &&
                  classOfWindowsError(ERROR_HANDLE_EOF) == OXMLIB_ERROR_END &&
                  classOfWindowsError(ERROR_INVALID_PARAMETER) == OXMLIB_ERROR_ARGUMENT &&
                  classOfWindowsError(ERROR_INVALID_NAME) == OXMLIB_ERROR_ARGUMENT &&
                  classOfWindowsError(ERROR_FILENAME_EXCED_RANGE) == OXMLIB_ERROR_ARGUMENT &&
                  classOfWindowsError(ERROR_INVALID_HANDLE) == OXMLIB_ERROR_ARGUMENT &&
                  classOfWindowsError(ERROR_FILE_EXISTS) == OXMLIB_ERROR_ARGUMENT &&
                  classOfWindowsError(ERROR_ALREADY_EXISTS) == OXMLIB_ERROR_ARGUMENT,
              "the shared table's Windows codes are those of <windows.h>");

// kNotRegularFile is checked before the table, because isSystemCode does not count it as a system
// code; every other code is classed by classOfWindowsError, whose answers for the codes above are
// fixed by the static_assert.
OXMLIB_ERROR classifySystemError(SystemError code) {
    if (code == kNotRegularFile) return OXMLIB_ERROR_NOT_A_CLIP;
    return classOfWindowsError(code);
}

// Zero means no recorded failure and kNotRegularFile is the library's own code, so only these two
// are excluded; injected faults, which record ERROR_IO_DEVICE, count as system codes.
bool isSystemCode(SystemError code) { return code != 0 && code != kNotRegularFile; }

// No Windows code is read as "handle not opened for writing", so this answers false for every
// code.
bool notOpenForWriting(SystemError) { return false; }

// The table classes this code as OXMLIB_ERROR_NOT_FOUND.
SystemError noSuchFileCode() { return ERROR_FILE_NOT_FOUND; }

// GetFileAttributesA succeeds for directories as well as files, so any existing path gives true.
// `why` is written only on failure, so it must be non-null whenever the path may be missing or
// null.
bool pathExists(const char* path, SystemError* why) {
    if (path != nullptr && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
    *why = path == nullptr ? static_cast<SystemError>(ERROR_INVALID_PARAMETER) : GetLastError();
    return false;
}

}  // namespace platform
}  // namespace oxm
