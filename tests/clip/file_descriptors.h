// What the tests of a clip's descriptors ask the system: the flags of this
// process's descriptors on a file, from /proc/self/fdinfo, and whether the
// file's file system takes unbuffered (O_DIRECT) opens at all.
#ifndef OXMLIB2_TESTS_FILE_DESCRIPTORS_H
#define OXMLIB2_TESTS_FILE_DESCRIPTORS_H

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace oxmtest {

// One entry, the open flags, for each descriptor of this process on `path`.
inline std::vector<unsigned long> flagsOfDescriptorsOn(const std::string& path) {
    std::vector<unsigned long> found;
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr) return found;
    DIR* d = ::opendir("/proc/self/fd");
    if (d == nullptr) return found;
    while (struct dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        char target[PATH_MAX] = {};
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        if (::readlink(link.c_str(), target, sizeof target - 1) <= 0 || std::strcmp(target, real) != 0) continue;
        std::ifstream info(std::string("/proc/self/fdinfo/") + e->d_name);
        std::string key, value;
        while (info >> key >> value) {
            if (key == "flags:") found.push_back(std::strtoul(value.c_str(), nullptr, 8));
        }
    }
    ::closedir(d);
    return found;
}

inline bool fileSystemTakesDirect(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECT);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace oxmtest

#endif
