#include "temp_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include <ftw.h>
#include <unistd.h>

namespace oxmtest {

TempDir::TempDir() {
    const char* base = std::getenv("OXM_TEST_DIR");
    std::string pattern = std::string(base && *base ? base : ".") + "/oxmtest-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    char* real = ::realpath(buf.data(), nullptr);
    root = real ? real : buf.data();
    std::free(real);
}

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
    if (::posix_memalign(&p, 4096, bytes + 4096) != 0) throw std::bad_alloc();
    data = static_cast<uint8_t*>(p);
    std::memset(data, 0xEE, bytes + 4096);
}

AlignedBuffer::~AlignedBuffer() { std::free(data); }

int openDescriptorCount() {
    int count = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (struct dirent* e = ::readdir(d)) {
            if (e->d_name[0] != '.') ++count;
        }
        ::closedir(d);
    }
    return count - 1;  // the listing's own descriptor
}

}  // namespace oxmtest
