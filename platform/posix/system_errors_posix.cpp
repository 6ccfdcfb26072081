// errno values as the library's failure classes.
#include "system_errors.h"

#include "base/system_error_class.h"

#include <cerrno>
#include <sys/stat.h>

namespace oxm {
namespace platform {

OXMLIB_ERROR classifySystemError(SystemError code) {
    // kNotRegularFile is the library's own marker, set by openFile for a path that is not a
    // regular file, so it is classed as no clip rather than as an errno value.
    if (code == kNotRegularFile) return OXMLIB_ERROR_NOT_A_CLIP;
    return classOfErrno(static_cast<int32_t>(code));
}

bool isSystemCode(SystemError code) { return code != 0 && code != kNotRegularFile; }

// EBADF also covers setFileSize on a descriptor opened for reading only, whose EINVAL it rewrites.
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
