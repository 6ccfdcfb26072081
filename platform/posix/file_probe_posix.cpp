// POSIX has one root and no drives: "/" (however many slashes spell it) is
// the only drive root. Names are byte strings compared exactly.
#include "file_probe.h"

#include <cstring>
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

bool isRegularFile(const char* path) {
    struct stat st;
    return path != nullptr && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool sameFileName(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace platform
}  // namespace oxm
