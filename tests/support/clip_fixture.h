// Clip files laid out byte by byte, independently of the library, so that
// tests can check what the library reads against what is really on disk.
#ifndef OXMLIB2_TESTS_CLIP_FIXTURE_H
#define OXMLIB2_TESTS_CLIP_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

namespace oxmtest {

constexpr uint32_t kVideo240 = 345600, kVideo243 = 350208, kVideo288 = 414720;
constexpr uint32_t kKey240 = 173056, kKey243 = 175104, kKey288 = 207360;
constexpr uint32_t kAudio525 = 13312, kAudio625 = 15872;

struct Descriptor {
    int16_t kind = 0;
    int16_t format = 0;
    uint32_t chunkSize = 0;
    uint32_t streamParam = 0;
    uint32_t reserved = 0;
    uint32_t bytesPerLine = 0;
    uint32_t linesPerField = 0;
    bool hasChunk = true;  // false: a descriptor the reader passes over; it gets no chunk
};

Descriptor videoField(uint32_t lines);   // kind 1, format 8, 1440 bytes a line
Descriptor keyField(uint32_t lines);     // kind 1, format 11, 720 bytes a line
Descriptor audioStream(uint32_t chunkSize = kAudio525);

struct ClipLayout {
    char magic[4] = {'F', 'M', 'T', 'R'};
    uint32_t version = 1;
    uint32_t dataStart = 512;
    int32_t streamCount = -1;          // -1: the number of descriptors
    uint32_t frameRecordSize = 0;      // 0 with useChunkSum: the sum of the chunks
    bool useChunkSum = true;
    uint32_t headerReserved = 0;
    std::vector<Descriptor> descriptors;

    uint32_t recordSize() const;
    // Offset of descriptor i's chunk inside a frame record.
    uint32_t chunkOffset(size_t i) const;
};

// Header, table and zero padding up to dataStart or 512 bytes, whichever is
// less (never shorter than header and table).
std::vector<uint8_t> headerBlock(const ClipLayout& layout);

// Deterministic contents, so that a slip of one byte or one sample shows.
uint8_t pictureByte(uint32_t frame, size_t descriptor, uint32_t index);
int32_t sampleValue(uint64_t sample, int channel);

// The 525-line cadence when none is given; sample numbers run on across frames.
std::vector<uint8_t> audioChunk(uint32_t chunkSize, uint32_t samples, uint64_t firstSample);

// Header block then `frames` whole records: picture chunks of pictureByte,
// audio chunks with their AS48 header and sampleValue samples.
void writeClip(const std::string& path, const ClipLayout& layout, uint32_t frames,
               const std::vector<uint32_t>& cadence = {1601, 1601, 1602, 1602, 1602});

// Makes the first 16 bytes of `chunk` a sound chunk header of `samples`
// samples, for chunks a test fills with a pattern before writing them.
void putSoundHeader(uint8_t* chunk, uint32_t samples);

uint32_t readU32(const std::vector<uint8_t>& bytes, size_t at);
int32_t readI32(const std::vector<uint8_t>& bytes, size_t at);

}  // namespace oxmtest

#endif
