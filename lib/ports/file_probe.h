// What the library asks of the file system about a path without opening it:
// whether it names the root of a drive, a directory, or a regular file, and
// whether two names given by callers name the same file as the system
// compares names. A Windows build answers with the drive type, the file's
// attributes and a comparison without regard to letter case; the POSIX
// build lives in platform/posix.
#ifndef OXMLIB2_PLATFORM_FILE_PROBE_H
#define OXMLIB2_PLATFORM_FILE_PROBE_H

#include <cstdint>

namespace oxm {
namespace platform {

bool isDriveRoot(const char* path);
bool isDirectory(const char* path);
// False for anything that is no plain file (a directory, a FIFO, a device, a
// socket) and for a path that names nothing.
bool isRegularFile(const char* path);

// Whether the folder that would hold `path` is there (the working folder
// for a bare name), so that a name that names nothing can be told apart
// from a path whose folder is missing.
bool folderOfPathExists(const char* path);

// Whether two names, compared as the file system compares them, are one:
// byte for byte on POSIX, where "take.oxm" and "TAKE.oxm" are two files;
// without regard to letter case on Windows.
bool sameFileName(const char* a, const char* b);
// A number that is equal for any two names sameFileName holds equal, so a
// lookup compares whole names only where their keys match.
uint64_t fileNameKey(const char* name);

}  // namespace platform
}  // namespace oxm

#endif
