// Where a fuzz target puts the bytes it hands to the library as a file: one
// file per process, rewritten in place (cut to nothing, then written) for
// every input, so that no input leaves a file behind.
//
// On Linux it is a memory file (memfd) that the library is given by the name
// /proc/self/fd/N: the library opens that name as it opens any file, its
// unbuffered streaming handle included, and the memory goes with the process
// however the process ends (a crash too). Where the name cannot be opened
// so (no /proc, or a kernel whose memory files refuse unbuffered opens, which
// would send the library down its buffered paths only), it is one file in
// the system's temporary folder, removed when the process exits normally.
#ifndef OXMLIB2_FUZZ_SCRATCH_FILE_H
#define OXMLIB2_FUZZ_SCRATCH_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace oxmfuzz {

class ScratchFile {
public:
    // `stem` names the file; `extension` (without its dot) ends the name of
    // a file in the temporary folder. path() is empty when neither could be
    // made.
    ScratchFile(const char* stem, const char* extension);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return name; }
    // Makes the file hold exactly these bytes. False, with errno, when it could
    // not.
    bool rewrite(const uint8_t* data, size_t size);

private:
    bool openMemory(const char* stem);
    bool openTemporary(const char* stem, const char* extension);

    int fd = -1;
    std::string name;
    bool removeAtExit = false;
};

}  // namespace oxmfuzz

#endif
