// Where a clip's frame records lie in its file and what each stream's chunk
// holds, read from the clip's own header and descriptor table. The library
// reports frames and the field size, not the record size, where the records
// start, or the chunk size of each stream: `info` and `check` show the first
// two and the bytes of a record cut short at the end, and every command
// checks the chunk sizes before it hands the library a buffer for a chunk.
#ifndef OXM_TOOL_RECORD_LAYOUT_H
#define OXM_TOOL_RECORD_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oxmtool {

struct RecordLayout {
    bool known = false;          // the header was read and names a record size
    uint32_t dataStart = 0;      // offset of frame record 0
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

// Each role's chunk, given to the descriptors as the library gives them:
// picture format 8 to video field 1, then 2; format 11 to key field 1, then
// 2; the first audio descriptor to audio; further ones and other kinds passed
// over.
struct StreamChunks {
    RoleChunk role[kRoleCount];
};

constexpr size_t kFileHeaderBytes = 24;
constexpr size_t kDescriptorBytes = 24;

// From the header bytes and the file's size; `known` is false when the bytes
// are not a clip header or the record size is 0.
RecordLayout recordLayoutFrom(const uint8_t (&header)[kFileHeaderBytes], uint64_t fileSize);

// From `count` descriptors of 24 bytes each; false for a table the library
// refuses (a picture or audio format it does not know, a chunk that is not
// whole sectors).
bool streamChunksFrom(const uint8_t* table, uint32_t count, StreamChunks* chunks);

// Reads the header of the file at `path`; throws ToolError (exit 2) when
// the file cannot be read.
RecordLayout readRecordLayout(const std::string& path);

// Reads the descriptor table; throws ToolError (exit 2) when it cannot be read.
StreamChunks readStreamChunks(const std::string& path);

}  // namespace oxmtool

#endif
