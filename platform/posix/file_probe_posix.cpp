// POSIX has one root and no drives: "/" (however many slashes spell it) is
// the only drive root. Names are byte strings compared exactly.
#include "file_probe.h"

#include <cstring>
#include <string>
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

bool folderOfPathExists(const char* path) {
    if (path == nullptr) return false;
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return isDirectory(".");
    if (slash == path) return true;  // the root
    const std::string folder(path, static_cast<size_t>(slash - path));
    return isDirectory(folder.c_str());
}

bool isRegularFile(const char* path) {
    struct stat st;
    return path != nullptr && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool sameFileName(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The length and the last eight bytes: names in one folder share their
// beginnings and differ at the end, and this costs one strlen and one load.
uint64_t fileNameKey(const char* name) {
    const size_t length = std::strlen(name);
    const size_t take = length < 8 ? length : 8;
    uint64_t tail = 0;
    std::memcpy(&tail, name + length - take, take);
    return tail ^ (uint64_t{length} * 0x9E3779B97F4A7C15ull);
}

}  // namespace platform
}  // namespace oxm
