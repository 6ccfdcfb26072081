// What the type probe asks of the file system about a path before it looks
// inside: whether it names the root of a drive, and whether it names a
// directory. A Windows build answers with the drive type and a directory
// search; the POSIX build lives in platform/posix.
#ifndef OXMLIB2_PLATFORM_FILE_PROBE_H
#define OXMLIB2_PLATFORM_FILE_PROBE_H

namespace oxm {
namespace platform {

bool isDriveRoot(const char* path);
bool isDirectory(const char* path);

}  // namespace platform
}  // namespace oxm

#endif
