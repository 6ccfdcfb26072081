// The file calls the library makes, with the meaning of their Win32 namesakes:
// an open with access, share, disposition and flags; a file pointer that reads
// and writes move; size; truncation at the pointer; close.
// A Windows build maps these one for one onto the system; the POSIX build
// lives in platform/posix. Nothing in lib/ touches the system any other way.
#ifndef OXMLIB2_PLATFORM_FILE_IO_H
#define OXMLIB2_PLATFORM_FILE_IO_H

#include <cstdint>

#include "OxmFile.h"

namespace oxm {
namespace platform {

// Access
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
// Share
constexpr uint32_t kShareNone = 0;
constexpr uint32_t kShareRead = 0x1u;
constexpr uint32_t kShareWrite = 0x2u;
// Flags
constexpr uint32_t kAttributeNormal = 0x80u;
constexpr uint32_t kSequentialScan = 0x08000000u;
constexpr uint32_t kNoBuffering = 0x20000000u;  // unbuffered: whole sectors to aligned buffers

enum class Disposition : uint32_t {
    CreateAlways = 2,   // create, or empty an existing file
    OpenExisting = 3,
    OpenAlways = 4,     // open, or create an empty file
};

// OXM_NO_HANDLE when the file cannot be opened.
OxmHandle openFile(const char* name, uint32_t access, uint32_t share, Disposition disposition,
                   uint32_t flags);
void closeFile(OxmHandle handle);

// Moves the file pointer to an absolute position.
bool seekFile(OxmHandle handle, uint64_t position);
// Read or write at the file pointer and advance it. `done` receives the bytes
// moved, also when the call fails part way; a read stops short only at the end
// of the file.
bool readFile(OxmHandle handle, void* buffer, uint32_t bytes, uint32_t* done);
bool writeFile(OxmHandle handle, const void* buffer, uint32_t bytes, uint32_t* done);
bool fileSize(OxmHandle handle, uint64_t* size);
// Ends the file at the file pointer.
bool truncateAtPointer(OxmHandle handle);

}  // namespace platform
}  // namespace oxm

#endif
