// The kit's one way to the system seam: a file's size and a read at a place.
// Every byte the kit's readers see comes through here (and through the
// seam's fault injection), into the bytes a KitBytes holds.
#ifndef OXMLIB2_PLATFORM_KIT_SEAM_FILE_H
#define OXMLIB2_PLATFORM_KIT_SEAM_FILE_H

#include <cstdint>

#include "OxmFile.h"

namespace oxm {
namespace kit {

bool seamFileSize(OxmHandle file, uint64_t* size);

// All `bytes` at `position`, or false.
bool readSeamAt(OxmHandle file, uint64_t position, void* buffer, uint64_t bytes);

// Where a seek of `offset` from `origin` (SEEK_SET, SEEK_CUR or SEEK_END)
// lands; false for a place before the start or one no file offset can name.
bool seekTarget(uint64_t position, uint64_t end, int64_t offset, int origin, uint64_t* target);

}  // namespace kit
}  // namespace oxm

#endif
