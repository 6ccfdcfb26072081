#include "record_layout.h"

#include <cstring>

#include "base/byte_order.h"
#include "byte_stream.h"

namespace oxmtool {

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

RecordLayout readRecordLayout(const std::string& path) {
    const uint64_t size = fileSize(path);
    InputStream in(path);
    uint8_t header[kFileHeaderBytes] = {};
    if (in.read(header, sizeof header) != sizeof header) return RecordLayout{false, 0, 0, size, 0, 0};
    return recordLayoutFrom(header, size);
}

}  // namespace oxmtool
