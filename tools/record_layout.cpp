#include "record_layout.h"

#include <cstring>

#include "base/byte_order.h"
#include "base/checked_size.h"
#include "clip/clip_format.h"
#include "byte_stream.h"
#include "tool_error.h"
#include "tool_system.h"

namespace oxmtool {

namespace {

// More descriptors than a header block holds many times over: not a clip to trust.
constexpr uint32_t kMostDescriptors = 4096;

static_assert(kRoleCount == static_cast<int>(oxm::Role::Count) && kVideo1 == static_cast<int>(oxm::Role::VideoField1) &&
                  kKey1 == static_cast<int>(oxm::Role::KeyField1) && kAudio == static_cast<int>(oxm::Role::Audio),
              "the tool's roles are the library's, in its order");

}  // namespace

const char* roleName(int role) {
    static const char* const kNames[kRoleCount] = {"video field 1", "video field 2", "key field 1", "key field 2",
                                                   "audio"};
    return role >= 0 && role < kRoleCount ? kNames[role] : "?";
}

RecordLayout recordLayoutFrom(const uint8_t (&header)[kFileHeaderBytes], uint64_t fileSize) {
    RecordLayout layout;
    layout.fileSize = fileSize;
    const oxm::FileHeader h = oxm::decodeFileHeader(header);
    if (h.magic != oxm::kMagic) return layout;
    layout.dataStart = h.dataStart;
    layout.recordSize = h.frameRecordSize;
    if (layout.recordSize == 0) return layout;
    layout.known = true;
    if (fileSize > layout.dataStart) {
        const uint64_t data = fileSize - layout.dataStart;
        layout.wholeRecords = data / layout.recordSize;
        layout.partialBytes = data % layout.recordSize;
    }
    return layout;
}

bool streamChunksFrom(const uint8_t* table, uint32_t count, StreamChunks* chunks) {
    *chunks = StreamChunks{};
    oxm::ClipLayout layout;
    // Only sizes are wanted, so the records may as well start at 0.
    if (!oxm::layOutTable(oxm::FileHeader{}, table, count, &layout)) return false;
    for (int r = 0; r < kRoleCount; ++r) {
        const oxm::RoleLayout& role = layout.roles[r];
        chunks->role[r] = {role.present, role.chunkSize, r == kAudio ? 0 : role.lines};
    }
    return true;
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
    StreamChunks chunks;
    if (!streamChunksFrom(table.data(), count, &chunks)) {
        throw ToolError(path + ": a stream of a format or chunk size clips do not have", kExitUsage);
    }
    return chunks;
}

}  // namespace oxmtool
