// POSIX has one root and no drives: "/" (however many slashes spell it) is
// the only drive root.
#include "file_probe.h"

#include <sys/stat.h>

namespace oxm {
namespace platform {

bool isDriveRoot(const char* path) {
    if (path == nullptr || *path != '/') return false;
    while (*path == '/') ++path;
    return *path == '\0';
}

bool isDirectory(const char* path) {
    struct stat st;
    return path != nullptr && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
}  // namespace oxm
