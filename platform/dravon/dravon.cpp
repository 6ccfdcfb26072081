// Stand-in for Dravon: prepares header blocks and supplies the video-field
// descriptors of the two television standards.
#include "dravon.h"

#include <cstring>

#include "clip/clip_format.h"

namespace oxm {
namespace dravon {
namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kBadArgument = 1;
constexpr int32_t kBlockFull = 2;

// Bytes in one line of the full digital raster of each standard; the video
// descriptors carry the byte offset of their field's first active line in it.
constexpr uint32_t kRasterLineBytes625 = 1728;
// Line numbers of the first active line of fields 0 and 1, picked by the field argument.
constexpr uint32_t kFirstActiveLine525[2] = {21, 283};
constexpr uint32_t kFirstActiveLine625[2] = {23, 336};

int32_t fillVideo(void* descriptor, int32_t field, uint32_t lines, uint32_t rasterLineBytes,
                  const uint32_t firstActiveLine[2]) {
    // Only fields 0 and 1 exist; any other value would index past the two-entry tables.
    if (descriptor == nullptr || (field != 0 && field != 1)) return kBadArgument;
    StreamDescriptor d{};
    d.kind = kKindPicture;
    d.format = kFormatVideoField;
    d.bytesPerLine = kVideoLineBytes;
    d.linesPerField = lines;
    d.chunkSize = roundToSector(kVideoLineBytes * lines);
    // Byte offset of the field's first active line in the raster, e.g. field 1 of 625 gives 1728 *
    // 336 = 580608.
    d.streamParam = rasterLineBytes * firstActiveLine[field];
    d.descriptorReserved = 0;
    encodeDescriptor(d, static_cast<unsigned char*>(descriptor));
    return kOk;
}

}  // namespace

int32_t prepareHeaderBlock(void* block, uint32_t blockSize) {
    if (block == nullptr || blockSize < kHeaderBlockSize) return kBadArgument;
    // Zeroes the whole block, so descriptor slots not yet appended stay zero; the header starts
    // with no streams, and dataStart marks where appended descriptors must stop.
    std::memset(block, 0, blockSize);
    FileHeader h{};
    h.magic = kMagic;
    h.version = kVersion;
    h.dataStart = kHeaderBlockSize;
    h.streamCount = 0;
    h.frameRecordSize = 0;
    encodeFileHeader(h, static_cast<unsigned char*>(block));
    return kOk;
}

int32_t videoDescriptor525(void* descriptor, int32_t field) {
    return fillVideo(descriptor, field, kLines525, kRasterLineBytes525, kFirstActiveLine525);
}

int32_t videoDescriptor625(void* descriptor, int32_t field) {
    return fillVideo(descriptor, field, kLines625, kRasterLineBytes625, kFirstActiveLine625);
}

int32_t appendDescriptor(void* block, const void* descriptor, uint32_t blockSize) {
    if (block == nullptr || descriptor == nullptr) return kBadArgument;
    auto* bytes = static_cast<unsigned char*>(block);
    FileHeader h = decodeFileHeader(bytes);
    if (h.streamCount < 0) return kBadArgument;
    // Offset just past the slot the new descriptor takes: with two streams already, it is the
    // header plus three descriptors, and the copy below lands in the third slot.
    const uint64_t end = kFileHeaderSize + uint64_t{kDescriptorSize} * (static_cast<uint64_t>(h.streamCount) + 1);
    // The new slot must fit both the caller's block and the space before dataStart.
    if (end > blockSize || end > h.dataStart) return kBlockFull;
    const StreamDescriptor d = decodeDescriptor(static_cast<const unsigned char*>(descriptor));
    // The frame record grows by each stream's chunk size; it is held in 32 bits, so a sum past
    // UINT32_MAX is refused before anything is written.
    const uint64_t record = uint64_t{h.frameRecordSize} + d.chunkSize;
    if (record > UINT32_MAX) return kBadArgument;
    std::memcpy(bytes + end - kDescriptorSize, descriptor, kDescriptorSize);
    // The header is written back only after every check has passed, so a refused append leaves the
    // block as it was.
    h.streamCount += 1;
    h.frameRecordSize = static_cast<uint32_t>(record);
    encodeFileHeader(h, bytes);
    return kOk;
}

}  // namespace dravon
}  // namespace oxm
