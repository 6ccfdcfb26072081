// Where a clip's frame records lie in its file and what each stream's chunk
// holds, as the library's layout call (OxmFile_GetLayout) gives them: `info`
// and `check` show the record size, where the records start and the bytes
// of a record cut short at the end, and every command sizes the buffers it
// hands the library from the chunk sizes.
#ifndef OXM_TOOL_RECORD_LAYOUT_H
#define OXM_TOOL_RECORD_LAYOUT_H

#include <cstdint>

class OxmFile;

namespace oxmtool {

struct RecordLayout {
    bool known = false;          // the clip has records of a size
    uint64_t dataStart = 0;      // offset of frame record 0
    uint32_t recordSize = 0;     // bytes from one record to the next
    uint64_t fileSize = 0;
    uint64_t wholeRecords = 0;
    uint64_t partialBytes = 0;   // bytes after the last whole record
};

// The five stream roles in the order frame transfers take their buffers.
enum StreamRole { kVideo1, kVideo2, kKey1, kKey2, kAudio, kRoleCount };
const char* roleName(int role);  // "video field 1", ...

struct RoleChunk {
    bool present = false;
    uint32_t chunkSize = 0;
    uint32_t lines = 0;          // picture roles: lines of a field
};

// An audio chunk starts with "AS48", its samples' byte count and two zero
// words; its samples follow.
constexpr uint32_t kAudioHeaderBytes = 16;

struct StreamChunks {
    RoleChunk role[kRoleCount];
    uint64_t dataStart = 0;
    uint32_t recordSize = 0;
};

// The records of a file of `fileSize` bytes; `known` is false for a record
// size of 0.
RecordLayout recordLayoutFrom(uint64_t dataStart, uint32_t recordSize, uint64_t fileSize);

// The layout of an open clip; false when the library gives none.
bool streamChunksOf(OxmFile& clip, StreamChunks* chunks);

}  // namespace oxmtool

#endif
