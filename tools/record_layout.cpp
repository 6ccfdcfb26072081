#include "record_layout.h"

#include <cstring>

#include "base/byte_order.h"
#include "base/checked_size.h"
#include "byte_stream.h"
#include "tool_error.h"

namespace oxmtool {

namespace {

constexpr int16_t kKindPicture = 1;
constexpr int16_t kKindAudio = 2;
constexpr int16_t kFormatVideo = 8;
constexpr int16_t kFormatKey = 11;
constexpr int16_t kFormatAudio = 2;
// More descriptors than a header block holds many times over: not a clip to trust.
constexpr uint32_t kMostDescriptors = 4096;

}  // namespace

const char* roleName(int role) {
    static const char* const kNames[kRoleCount] = {"video field 1", "video field 2", "key field 1", "key field 2",
                                                   "audio"};
    return role >= 0 && role < kRoleCount ? kNames[role] : "?";
}

RecordLayout recordLayoutFrom(const uint8_t (&header)[kFileHeaderBytes], uint64_t fileSize) {
    RecordLayout layout;
    layout.fileSize = fileSize;
    if (std::memcmp(header, "FMTR", 4) != 0) return layout;
    layout.dataStart = oxm::loadLe32(header + 8);
    layout.recordSize = oxm::loadLe32(header + 16);
    if (layout.recordSize == 0) return layout;
    layout.known = true;
    if (fileSize > layout.dataStart) {
        const uint64_t data = fileSize - layout.dataStart;
        layout.wholeRecords = data / layout.recordSize;
        layout.partialBytes = data % layout.recordSize;
    }
    return layout;
}

StreamChunks streamChunksFrom(const uint8_t* table, size_t count) {
    StreamChunks chunks;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* d = table + i * kDescriptorBytes;
        const int16_t kind = static_cast<int16_t>(oxm::loadLe16(d));
        const int16_t format = static_cast<int16_t>(oxm::loadLe16(d + 2));
        int first = -1, second = -1;
        if (kind == kKindPicture && format == kFormatVideo) {
            first = kVideo1;
            second = kVideo2;
        } else if (kind == kKindPicture && format == kFormatKey) {
            first = kKey1;
            second = kKey2;
        } else if (kind == kKindAudio && format == kFormatAudio) {
            first = second = kAudio;
        } else {
            continue;
        }
        const int role = !chunks.role[first].present ? first : !chunks.role[second].present ? second : -1;
        if (role < 0) continue;
        chunks.role[role].present = true;
        chunks.role[role].chunkSize = oxm::loadLe32(d + 4);
        chunks.role[role].lines = role == kAudio ? 0 : oxm::loadLe32(d + 20);
    }
    return chunks;
}

RecordLayout readRecordLayout(const std::string& path) {
    const uint64_t size = fileSize(path);
    InputStream in(path);
    uint8_t header[kFileHeaderBytes] = {};
    if (in.read(header, sizeof header) != sizeof header) return RecordLayout{false, 0, 0, size, 0, 0};
    return recordLayoutFrom(header, size);
}

StreamChunks readStreamChunks(const std::string& path) {
    InputStream in(path);
    uint8_t header[kFileHeaderBytes] = {};
    if (in.read(header, sizeof header) != sizeof header) throw ToolError(path + ": the clip header is cut short", kExitUsage);
    const uint32_t count = oxm::loadLe32(header + 12);
    if (count > kMostDescriptors) {
        throw ToolError(path + ": a table of " + std::to_string(count) + " stream descriptors", kExitUsage);
    }
    uint64_t bytes = 0;
    oxm::checkedMultiply(count, kDescriptorBytes, &bytes);  // cannot overflow below the limit
    std::vector<uint8_t> table(static_cast<size_t>(bytes));
    if (in.read(table.data(), table.size()) != table.size()) {
        throw ToolError(path + ": the stream descriptor table is cut short", kExitUsage);
    }
    return streamChunksFrom(table.data(), count);
}

}  // namespace oxmtool
