/*
 * Gives tests a scratch folder removed with its contents, file sizes, page-aligned buffers with a
 * guard page, and counts of the process's open files and io_uring rings read from /proc/self/fd.
 */
#include "temp_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <ftw.h>
#include <unistd.h>

namespace oxmtest {

TempDir::TempDir() {
    const char* base = std::getenv("OXM_TEST_DIR");
    std::string pattern = std::string(base && *base ? base : ".") + "/oxmtest-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so the pattern is copied into a writable,
    // NUL-terminated buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    char* real = ::realpath(buf.data(), nullptr);
    // The resolved absolute path when realpath succeeds, else mkdtemp's name as built; realpath's
    // result is malloc'd and is freed once copied.
    root = real ? real : buf.data();
    std::free(real);
}

// FTW_DEPTH visits a folder's entries before the folder, so remove() finds each folder empty;
// FTW_PHYS removes links instead of following them.
TempDir::~TempDir() {
    ::nftw(
        root.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

uint64_t fileSizeOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
    return static_cast<uint64_t>(st.st_size);
}

AlignedBuffer::AlignedBuffer(size_t bytes) : data(nullptr), size(bytes) {
    void* p = nullptr;
    // The 4096 bytes past the end form the guard page; posix_memalign reports failure by its
    // return value.
    if (::posix_memalign(&p, 4096, bytes + 4096) != 0) throw std::bad_alloc();
    data = static_cast<uint8_t*>(p);
    std::memset(data, 0xEE, bytes + 4096);
}

AlignedBuffer::~AlignedBuffer() { std::free(data); }

namespace {

// The process's descriptors, those of io_uring rings apart.
void countDescriptors(int* files, int* rings) {
    *files = *rings = 0;
    DIR* d = ::opendir("/proc/self/fd");
    if (d == nullptr) return;
    while (struct dirent* e = ::readdir(d)) {
        // Skips the . and .. entries.
        if (e->d_name[0] == '.') continue;
        char target[256] = {};
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        // readlink writes no terminator; reading at most 255 bytes into the zeroed buffer keeps
        // one.
        const bool ring = ::readlink(link.c_str(), target, sizeof target - 1) > 0 &&
                          std::strstr(target, "io_uring") != nullptr;
        ++(ring ? *rings : *files);
    }
    ::closedir(d);
    --*files;  // the listing's own descriptor
}

}  // namespace

int openDescriptorCount() {
    int files = 0, rings = 0;
    countDescriptors(&files, &rings);
    return files;
}

int ringDescriptorCount() {
    int files = 0, rings = 0;
    countDescriptors(&files, &rings);
    return rings;
}

}  // namespace oxmtest
