/*
 * Turns a clip's header layout into figures the tools report: role names, how many whole and
 * partial records follow the data start, and each stream's chunk size and line count as read
 * through OxmFile_GetLayout.
 */
#include "record_layout.h"

#include "OxmFile.h"

namespace oxmtool {

const char* roleName(int role) {
    static const char* const kNames[kRoleCount] = {"video field 1", "video field 2", "key field 1", "key field 2",
                                                   "audio"};
    return role >= 0 && role < kRoleCount ? kNames[role] : "?";
}

// For example, dataStart 4096, recordSize 1000 and fileSize 10596 leave 6500 bytes: 6 whole
// records and 500 partial bytes. A recordSize of 0 leaves known false, and a file no longer than
// dataStart leaves both counts at zero.
RecordLayout recordLayoutFrom(uint64_t dataStart, uint32_t recordSize, uint64_t fileSize) {
    RecordLayout layout;
    layout.fileSize = fileSize;
    layout.dataStart = dataStart;
    layout.recordSize = recordSize;
    if (recordSize == 0) return layout;
    layout.known = true;
    if (fileSize > dataStart) {
        const uint64_t data = fileSize - dataStart;
        layout.wholeRecords = data / recordSize;
        layout.partialBytes = data % recordSize;
    }
    return layout;
}

bool streamChunksOf(OxmFile& clip, StreamChunks* chunks) {
    *chunks = StreamChunks{};
    OxmClipLayout layout{};
    layout.size = sizeof layout;
    if (!OxmFile_GetLayout(clip, &layout)) return false;
    for (int r = 0; r < kRoleCount; ++r) {
        const OxmStreamLayout& s = layout.streams[r];
        // The audio role always gets 0 lines; only the picture roles carry a line count.
        chunks->role[r] = {s.present != 0, s.chunkBytes, r == kAudio ? 0 : s.lines};
    }
    chunks->dataStart = layout.dataStart;
    chunks->recordSize = layout.recordBytes;
    return true;
}

}  // namespace oxmtool
