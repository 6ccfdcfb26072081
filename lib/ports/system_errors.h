// What the library makes of the codes the system gives when a call at the
// file seam fails (file_io.h's SystemError: errno on POSIX, GetLastError()
// on Windows): the class of failure a caller can act on, and the few facts
// about a path that an open must know before it touches anything.
#ifndef OXMLIB2_PLATFORM_SYSTEM_ERRORS_H
#define OXMLIB2_PLATFORM_SYSTEM_ERRORS_H

#include <cstdint>

#include "OxmFile.h"
#include "file_io.h"

namespace oxm {
namespace platform {

// The class of a failure the seam reported with `code`: a name that names
// nothing is NOT_FOUND, a refusal ACCESS, a full disk NO_SPACE, anything the
// library has no better word for IO.
OXMLIB_ERROR classifySystemError(SystemError code);

// Whether `code` is the system's own, as opposed to a code of the seam's own
// (kNotRegularFile), which callers never see as a system code.
bool isSystemCode(SystemError code);

// Whether a write or a cut failed with `code` because the handle was opened
// for reading only (EBADF on POSIX; Windows says ERROR_ACCESS_DENIED, which it
// also says for other refusals, so there this is false).
bool notOpenForWriting(SystemError code);

// The system's code for a name that names nothing (ENOENT,
// ERROR_FILE_NOT_FOUND).
SystemError noSuchFileCode();

// Looks at `path` without opening it: true when something of that name is
// there; else `*why` is the system's reason (a missing file, a missing
// folder on the way, a folder that may not be searched).
bool pathExists(const char* path, SystemError* why);

}  // namespace platform
}  // namespace oxm

#endif
