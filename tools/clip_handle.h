// A file handle the tool opens itself and hands to a clip object. Through
// an ordinary buffered handle the clip's frames move through the system's
// file cache, as the other programs of a pipeline (FFmpeg, a player) read
// and write their files; the name form of the clip object bypasses the cache
// for the steady rate of playback and recording instead.
#ifndef OXM_TOOL_CLIP_HANDLE_H
#define OXM_TOOL_CLIP_HANDLE_H

#include <string>

#include "OxmFile.h"

namespace oxmtool {

class ClipHandle {
public:
    // Opens an existing file for reading, or for reading and writing.
    // Throws ToolError (exit 2) naming the file and the reason.
    ClipHandle(const std::string& path, bool forWriting);
    ~ClipHandle();
    ClipHandle(const ClipHandle&) = delete;
    ClipHandle& operator=(const ClipHandle&) = delete;

    OxmHandle get() const { return handle; }

private:
    OxmHandle handle;
};

}  // namespace oxmtool

#endif
