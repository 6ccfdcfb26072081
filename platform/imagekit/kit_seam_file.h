// How the kit's readers reach a file opened at the system seam, so that every
// byte still passes through it (and through its fault injection): libtiff
// through I/O callbacks over a position of its own, the others through the
// whole file read beforehand with every read checked.
#ifndef OXMLIB2_PLATFORM_KIT_SEAM_FILE_H
#define OXMLIB2_PLATFORM_KIT_SEAM_FILE_H

#include <cstdint>
#include <string>

#include "OxmFile.h"

namespace oxm {
namespace kit {

// Where a seek of `offset` from `origin` (SEEK_SET, SEEK_CUR or SEEK_END)
// lands; false for a place before the start or past what a position holds.
bool seekTarget(uint64_t position, uint64_t end, int64_t offset, int origin, uint64_t* target);

struct SeamFile {
    OxmHandle file = OXM_NO_HANDLE;
    uint64_t position = 0;
};

// Starts the reader's view at the head of the file.
bool rewindSeam(SeamFile* seam, OxmHandle file);

// Reads up to `bytes` at the position; the bytes read.
uint64_t readSeam(SeamFile* seam, void* buffer, uint64_t bytes);

// False, with the position left alone, where seekTarget is or the seam fails.
bool seekSeam(SeamFile* seam, int64_t offset, int origin);

// The whole file, when it holds at most `limit` bytes and every read of it
// succeeds.
bool readWholeFile(OxmHandle file, uint64_t limit, std::string* bytes);

}  // namespace kit
}  // namespace oxm

#endif
