/*
 * Gives a fuzz target a descriptor and a path that names the same file. It first tries an
 * anonymous memory file reached through /proc/self/fd, kept only if that path reopens with the
 * library's flags. Otherwise it makes a file in the temporary folder with mkostemps, keeping the
 * extension, and the destructor unlinks it. rewrite replaces the whole content, truncating first
 * so no earlier bytes remain past the new end.
 */
#include "scratch_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace oxmfuzz {

namespace {

// True when `path` opens for reading and writing, unbuffered where the
// system has unbuffered opens: as the library's streaming handle opens it.
bool opensAsTheLibraryOpensIt(const std::string& path) {
    int mode = O_RDWR | O_CLOEXEC;
#ifdef O_DIRECT
    // O_DIRECT is added only where the platform defines it, so the probe fails wherever the file
    // system refuses unbuffered opens.
    mode |= O_DIRECT;
#endif
    const int probe = ::open(path.c_str(), mode);
    if (probe < 0) return false;
    ::close(probe);
    return true;
}

}  // namespace

ScratchFile::ScratchFile(const char* stem, const char* extension) {
    // If both attempts fail, fd stays negative and every rewrite fails with EBADF.
    if (!openMemory(stem)) openTemporary(stem, extension);
}

ScratchFile::~ScratchFile() {
    if (fd >= 0) ::close(fd);
    // Only the temporary file is unlinked; the /proc name of a memory file disappears with its
    // descriptor.
    if (removeAtExit) ::unlink(name.c_str());
}

bool ScratchFile::openMemory(const char* stem) {
#ifdef MFD_CLOEXEC
    const int memory = ::memfd_create((std::string("oxm-fuzz-") + stem).c_str(), MFD_CLOEXEC);
    if (memory < 0) return false;
    const std::string byName = "/proc/self/fd/" + std::to_string(memory);
    if (!opensAsTheLibraryOpensIt(byName)) {
        ::close(memory);
        return false;
    }
    fd = memory;
    name = byName;
    return true;
#else
    (void)stem;
    return false;
#endif
}

bool ScratchFile::openTemporary(const char* stem, const char* extension) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return false;
    const std::string suffix = std::string(".") + extension;
    const std::string pattern = (folder / (std::string("oxm-fuzz-") + stem + "-XXXXXX")).string() + suffix;
    std::vector<char> made(pattern.begin(), pattern.end());
    made.push_back('\0');
    // The suffix length tells mkostemps to keep the extension after the six X characters it
    // replaces.
    const int file = ::mkostemps(made.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (file < 0) return false;
    fd = file;
    name = made.data();
    removeAtExit = true;
    return true;
}

bool ScratchFile::rewrite(const uint8_t* data, size_t size) {
    if (fd < 0) {
        errno = EBADF;  // neither file could be made
        return false;
    }
    int cut;
    do {
        // Retried when interrupted; any other failure ends rewrite with false.
        cut = ::ftruncate(fd, 0);
    } while (cut != 0 && errno == EINTR);
    if (cut != 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write is taken as failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace oxmfuzz
