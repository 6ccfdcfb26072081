/*
 * Opens a POSIX descriptor, read-only or read-write and closed on exec, which the handle owns and
 * closes when it goes.
 */
#include "clip_handle.h"

#include <fcntl.h>
#include <unistd.h>

#include "tool_error.h"

namespace oxmtool {

ClipHandle::ClipHandle(const std::string& path, bool forWriting)
    : handle(::open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC)) {
    if (handle < 0) throw ToolError(path + ": cannot open: " + systemReason(), kExitUsage);
}

ClipHandle::~ClipHandle() { ::close(handle); }

}  // namespace oxmtool
