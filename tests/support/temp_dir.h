// A scratch folder on a disk file system, removed with everything in it.
#ifndef OXMLIB2_TESTS_TEMP_DIR_H
#define OXMLIB2_TESTS_TEMP_DIR_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace oxmtest {

class TempDir {
public:
    // Under $OXM_TEST_DIR when set, else under the build's working folder
    // (a disk, so that unbuffered transfers really bypass the cache).
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return root; }
    std::string file(const std::string& name) const { return root + "/" + name; }

private:
    std::string root;
};

std::vector<uint8_t> readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
uint64_t fileSizeOf(const std::string& path);

// The message a call raises as the library's error, or "" when it raises none.
std::string messageRaisedBy(const std::function<void()>& call);

// Open descriptors of this process, for leak checks: files, not the few
// io_uring rings the process shares among all its clips (POSIX), which
// ringDescriptorCount() counts.
int openDescriptorCount();
int ringDescriptorCount();

// A page-aligned buffer, as unbuffered transfers need, filled with 0xEE and
// followed by a page of 0xEE guard bytes to catch writes past its end.
struct AlignedBuffer {
    explicit AlignedBuffer(size_t bytes);
    ~AlignedBuffer();
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    uint8_t* data;
    size_t size;
};

}  // namespace oxmtest

#endif
