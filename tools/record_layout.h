// Where a clip's frame records lie in its file, read from the clip's own
// 24-byte file header: the library reports frames and chunks, not the
// record size or where the records start, and `info` and `check` show both
// and the bytes of a record cut short at the end.
#ifndef OXM_TOOL_RECORD_LAYOUT_H
#define OXM_TOOL_RECORD_LAYOUT_H

#include <cstdint>
#include <string>

namespace oxmtool {

struct RecordLayout {
    bool known = false;          // the header was read and names a record size
    uint32_t dataStart = 0;      // offset of frame record 0
    uint32_t recordSize = 0;     // bytes from one record to the next
    uint64_t fileSize = 0;
    uint64_t wholeRecords = 0;
    uint64_t partialBytes = 0;   // bytes after the last whole record
};

constexpr size_t kFileHeaderBytes = 24;

// From the header bytes and the file's size; `known` is false when the bytes
// are not a clip header or the record size is 0.
RecordLayout recordLayoutFrom(const uint8_t (&header)[kFileHeaderBytes], uint64_t fileSize);

// Reads the header of the file at `path`; throws ToolError (exit 2) when
// the file cannot be read.
RecordLayout readRecordLayout(const std::string& path);

}  // namespace oxmtool

#endif
