// The clip file format: its records, its constants and the arithmetic that
// turns header fields into roles, rates, counts and positions. Nothing here
// does I/O, so every rule can be tested with plain numbers.
#ifndef OXMLIB2_CLIP_FORMAT_H
#define OXMLIB2_CLIP_FORMAT_H

#include <cstddef>
#include <cstdint>

#include "base/checked_size.h"

namespace oxm {

constexpr uint32_t kSectorSize = 512;
// The larger sector of many devices (NVMe namespaces, SAN volumes), and the
// page staging buffers are aligned to: the largest alignment unbuffered
// reads are made around, and the grid OXMLIB_STREAMS_ALIGN_4K lays chunks on.
constexpr uint32_t kLargeSectorSize = 4096;
constexpr uint32_t kFileHeaderSize = 24;
constexpr uint32_t kDescriptorSize = 24;
constexpr uint32_t kAudioHeaderSize = 16;
constexpr uint32_t kBytesPerSample = 8;        // two signed 32-bit channel values
constexpr uint32_t kHeaderBlockSize = 512;     // what the builder writes at offset 0
constexpr uint32_t kMagic = 0x52544D46u;       // "FMTR" read little-endian
constexpr uint32_t kVersion = 1;
constexpr char kAudioTag[4] = {'A', 'S', '4', '8'};

constexpr uint32_t kPictureWidth = 720;
constexpr uint32_t kVideoLineBytes = 1440;
constexpr uint32_t kKeyLineBytes = 720;
constexpr uint32_t kLines525 = 240;
constexpr uint32_t kLines525Full = 243;
constexpr uint32_t kLines625 = 288;
// Bytes of one line of the full digital raster of the 525-line standard.
constexpr uint32_t kRasterLineBytes525 = 1716;

constexpr uint32_t kSampleRate = 48000;
constexpr uint32_t kMaxSamples525 = 1602;
constexpr uint32_t kMaxSamples625 = 1920;
constexpr uint32_t kSamplesPer5Frames525 = 8008;
constexpr uint32_t kSamplesPer5Frames625 = 9600;
constexpr uint32_t kCadenceLength = 5;

constexpr int16_t kKindPicture = 1;
constexpr int16_t kKindAudio = 2;
constexpr int16_t kFormatVideoField = 8;
constexpr int16_t kFormatKeyField = 11;
constexpr int16_t kFormatAudio = 2;
constexpr uint32_t kAudioStreamParam = 30;

// A cached count that is not yet known.
constexpr uint32_t kUnknownCount = 0xFFFFFFFFu;
// The most frame records a clip can hold: frame numbers are 32-bit.
constexpr uint32_t kMaxFrameRecords = 0xFFFFFFFFu;

// Rates are per field.
constexpr double kRate525 = 60000.0 / 1001.0;
constexpr double kRate625 = 50.0;
// What a clip reports when no descriptor fixes its rate: 59.94006 held in
// single precision.
constexpr double kDefaultRate = static_cast<double>(59.94006f);

// A byte count raised to the next multiple of the sector size.
constexpr uint32_t roundToSector(uint32_t v) {
    return (v % kSectorSize == 0) ? v : ((v + kSectorSize) & ~(kSectorSize - 1));
}

constexpr uint32_t kAudioChunk525 = roundToSector(kAudioHeaderSize + kMaxSamples525 * kBytesPerSample);  // 13312
constexpr uint32_t kAudioChunk625 = roundToSector(kAudioHeaderSize + kMaxSamples625 * kBytesPerSample);  // 15872

struct FileHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t dataStart;
    int32_t streamCount;
    uint32_t frameRecordSize;
    uint32_t headerReserved;
};

struct StreamDescriptor {
    int16_t kind;
    int16_t format;
    uint32_t chunkSize;
    uint32_t streamParam;
    uint32_t descriptorReserved;
    uint32_t bytesPerLine;
    uint32_t linesPerField;
};

struct AudioChunkHeader {
    char tag[4];
    int32_t byteCount;
    uint32_t reserved1;
    uint32_t reserved2;
};

FileHeader decodeFileHeader(const unsigned char bytes[kFileHeaderSize]);
void encodeFileHeader(const FileHeader& header, unsigned char bytes[kFileHeaderSize]);
StreamDescriptor decodeDescriptor(const unsigned char bytes[kDescriptorSize]);
void encodeDescriptor(const StreamDescriptor& descriptor, unsigned char bytes[kDescriptorSize]);
AudioChunkHeader decodeAudioHeader(const unsigned char bytes[kAudioHeaderSize]);
void encodeAudioHeader(const AudioChunkHeader& header, unsigned char bytes[kAudioHeaderSize]);

// The header's own checks: magic, version, at least one descriptor.
bool headerIsReadable(const FileHeader& header);

// The five roles a stream can take, in the order they are kept.
enum class Role : uint32_t { VideoField1, VideoField2, KeyField1, KeyField2, Audio, Count };

struct RoleLayout {
    bool present;
    uint32_t chunkSize;
    uint32_t offset;       // file offset of the chunk in frame record 0
    uint32_t lines;        // pictures: lines per field
};

struct ClipLayout {
    RoleLayout roles[static_cast<size_t>(Role::Count)];
    double framesPerSecond;
};

// Why a descriptor table is refused.
enum class LayoutRefusal : uint32_t {
    None,
    UnknownFormat,   // a picture or audio stream of a format the reader does not take
    PartialSector,   // a chunk size that is not whole sectors
    OffsetTooFar,    // a chunk of record 0 beyond 32 bits of offset
};

// Gives every descriptor its role, works out the chunk offsets and derives the
// rate. False for a table the reader refuses, with the reason in `refusal`
// when given.
bool layOutStreams(const FileHeader& header, const StreamDescriptor* table, uint32_t count, ClipLayout* layout,
                   LayoutRefusal* refusal = nullptr);

// The same for a table as the file holds it: `count` descriptors of
// kDescriptorSize bytes each. For readers of clip files outside the library
// (the tools, the bindings) that size their buffers from the chunk sizes.
bool layOutTable(const FileHeader& header, const unsigned char* table, uint32_t count, ClipLayout* layout);

// Whole frame records in a file of `fileSize` bytes; false when there is no
// count to give (a file shorter than dataStart, or records of no size).
bool countFrames(uint64_t fileSize, uint32_t dataStart, uint32_t frameRecordSize, uint64_t* frames);

// Where a role's chunk of frame record n starts.
inline uint64_t chunkPosition(uint32_t stride, uint32_t n, uint32_t offset) {
    return static_cast<uint64_t>(stride) * n + offset;
}

// The samples in each of the five cadence frames. `known` (at most 5) of them
// come from chunk headers, given as their byteCount values, except where a
// byteCount is 0 (a header never written); the rest share, in order, what is
// left of the five-frame total.
void fillCadence(double framesPerSecond, uint32_t known, const int32_t byteCounts[kCadenceLength],
                 uint32_t audioSamples[kCadenceLength]);

}  // namespace oxm

#endif
