// Where a fuzz target puts the bytes it hands to the library as a file: one
// file per process and extension, in $OXM_FUZZ_DIR (a memory file system by
// default), rewritten for every input.
#ifndef OXMLIB2_FUZZ_SCRATCH_FILE_H
#define OXMLIB2_FUZZ_SCRATCH_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace oxmfuzz {

std::string scratchPath(const char* stem, const char* extension);
// False when the file could not be written whole.
bool writeScratch(const std::string& path, const uint8_t* data, size_t size);

}  // namespace oxmfuzz

#endif
