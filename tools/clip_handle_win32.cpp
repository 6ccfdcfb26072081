#include "clip_handle.h"

#include <windows.h>

#include "tool_error.h"

namespace oxmtool {

// A cached (not unbuffered) handle that others may read and write beside us,
// as the POSIX build's plain open() gives.
ClipHandle::ClipHandle(const std::string& path, bool forWriting)
    : handle(CreateFileA(path.c_str(), GENERIC_READ | (forWriting ? GENERIC_WRITE : 0),
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr)) {
    if (handle == INVALID_HANDLE_VALUE) {
        handle = OXM_NO_HANDLE;
        throw ToolError(path + ": cannot open (system error " + std::to_string(GetLastError()) + ")",
                        kExitUsage);
    }
}

ClipHandle::~ClipHandle() {
    if (handle != OXM_NO_HANDLE) CloseHandle(handle);
}

}  // namespace oxmtool
