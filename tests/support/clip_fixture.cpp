/*
 * Builds clip files without the library: Descriptor gives each stream's chunk size, ClipLayout
 * sums the chunks into a frame record and finds each chunk's offset, headerBlock writes the header
 * and descriptor table, and writeClip appends records of pictureByte and sampleValue data, so
 * tests can recompute every byte a reader returns.
 */
#include "clip_fixture.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace oxmtest {
namespace {

void putU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void putU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

Descriptor videoField(uint32_t lines) {
    Descriptor d;
    d.kind = 1;
    d.format = 8;
    d.bytesPerLine = 1440;
    d.linesPerField = lines;
    // Rounded up to whole 512-byte sectors: 240 lines give 345600, already 675 sectors; 243 lines
    // give 349920, rounded up to 684 sectors, 350208.
    d.chunkSize = (1440u * lines + 511u) / 512u * 512u;
    return d;
}

Descriptor keyField(uint32_t lines) {
    Descriptor d = videoField(lines);
    d.format = 11;
    d.bytesPerLine = 720;
    d.chunkSize = (720u * lines + 511u) / 512u * 512u;
    return d;
}

Descriptor audioStream(uint32_t chunkSize) {
    Descriptor d;
    d.kind = 2;
    d.format = 2;
    d.chunkSize = chunkSize;
    d.streamParam = 30;
    return d;
}

uint32_t ClipLayout::recordSize() const {
    // A fixed frameRecordSize is returned as given even when it disagrees with the chunks, so a
    // header can state any record size.
    if (!useChunkSum) return frameRecordSize;
    uint32_t sum = 0;
    for (const Descriptor& d : descriptors) {
        if (d.hasChunk) sum += d.chunkSize;
    }
    return sum;
}

// Sum of the chunks before i, skipping descriptors without one: for video 243, key 243, then
// audio, the audio chunk starts at 350208 + 175104 = 525312.
uint32_t ClipLayout::chunkOffset(size_t i) const {
    uint32_t at = 0;
    for (size_t k = 0; k < i; ++k) {
        if (descriptors[k].hasChunk) at += descriptors[k].chunkSize;
    }
    return at;
}

std::vector<uint8_t> headerBlock(const ClipLayout& layout) {
    const size_t tableEnd = 24 + 24 * layout.descriptors.size();
    // Padded up to dataStart, but never past the first sector: hostile layouts
    // may put dataStart anywhere.
    const size_t padded = layout.dataStart < 512 ? layout.dataStart : 512;
    // Never shorter than the table: three descriptors with dataStart 64 give a 96-byte block; with
    // dataStart 4096 the block stops at 512.
    std::vector<uint8_t> out(tableEnd > padded ? tableEnd : padded, 0);
    std::memcpy(out.data(), layout.magic, 4);
    putU32(out, 4, layout.version);
    putU32(out, 8, layout.dataStart);
    // A negative streamCount writes the descriptor count; any other value is written as given, so
    // the stated count can differ from the table.
    putU32(out, 12, static_cast<uint32_t>(layout.streamCount < 0 ? static_cast<int32_t>(layout.descriptors.size())
                                                                : layout.streamCount));
    putU32(out, 16, layout.recordSize());
    putU32(out, 20, layout.headerReserved);
    for (size_t i = 0; i < layout.descriptors.size(); ++i) {
        const Descriptor& d = layout.descriptors[i];
        const size_t at = 24 + 24 * i;
        putU16(out, at, static_cast<uint16_t>(d.kind));
        putU16(out, at + 2, static_cast<uint16_t>(d.format));
        putU32(out, at + 4, d.chunkSize);
        putU32(out, at + 8, d.streamParam);
        putU32(out, at + 12, d.reserved);
        putU32(out, at + 16, d.bytesPerLine);
        putU32(out, at + 20, d.linesPerField);
    }
    return out;
}

uint8_t pictureByte(uint32_t frame, size_t descriptor, uint32_t index) {
    // index*7 repeats every 256 bytes, so the index>>9 term adds one each 512 bytes and a read one
    // sector off still differs: frame 0, descriptor 0 gives 0 at index 0 and 1 at index 512.
    return static_cast<uint8_t>((index * 7u + frame * 31u + descriptor * 101u + (index >> 9)) & 0xffu);
}

int32_t sampleValue(uint64_t sample, int channel) {
    const uint32_t s = static_cast<uint32_t>(sample * 2654435761u) ^ static_cast<uint32_t>(sample >> 7);
    // Channel 1 is the bitwise complement of channel 0, so swapped channels show.
    return static_cast<int32_t>(channel == 0 ? s : ~s);
}

std::vector<uint8_t> audioChunk(uint32_t chunkSize, uint32_t samples, uint64_t firstSample) {
    std::vector<uint8_t> out(chunkSize, 0);
    std::memcpy(out.data(), "AS48", 4);
    // The header states samples*8 bytes, two 32-bit channels a sample, even when the loop below
    // writes fewer because the chunk is full: kAudio525 holds (13312 - 16) / 8 = 1662 samples.
    putU32(out, 4, samples * 8u);
    for (uint32_t i = 0; i < samples && 16u + 8u * i + 8u <= chunkSize; ++i) {
        putU32(out, 16 + 8 * i, static_cast<uint32_t>(sampleValue(firstSample + i, 0)));
        putU32(out, 20 + 8 * i, static_cast<uint32_t>(sampleValue(firstSample + i, 1)));
    }
    return out;
}

void putSoundHeader(uint8_t* chunk, uint32_t samples) {
    std::vector<uint8_t> header(16, 0);
    std::memcpy(header.data(), "AS48", 4);
    putU32(header, 4, samples * 8u);
    std::memcpy(chunk, header.data(), header.size());
}

void writeClip(const std::string& path, const ClipLayout& layout, uint32_t frames,
               const std::vector<uint32_t>& cadence) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::vector<uint8_t> head = headerBlock(layout);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // Records start at dataStart however long the header block is: a longer block has its end
    // overwritten, a shorter one leaves zeros up to dataStart.
    out.seekp(layout.dataStart);
    const uint32_t record = layout.recordSize();
    uint64_t sample = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        std::vector<uint8_t> rec(record, 0);
        bool audioDone = false;
        for (size_t i = 0; i < layout.descriptors.size(); ++i) {
            const Descriptor& d = layout.descriptors[i];
            if (!d.hasChunk) continue;
            const uint32_t at = layout.chunkOffset(i);
            // Only the first audio descriptor of a record gets sound; any later one is filled with
            // picture bytes.
            if (d.kind == 2 && !audioDone) {
                const uint32_t n = cadence[f % cadence.size()];
                const std::vector<uint8_t> chunk = audioChunk(d.chunkSize, n, sample);
                std::memcpy(rec.data() + at, chunk.data(), chunk.size());
                // Sample numbers run on across frames: with the default cadence, frame 2 starts at
                // sample 3202.
                sample += n;
                audioDone = true;
            } else {
                for (uint32_t k = 0; k < d.chunkSize; ++k) rec[at + k] = pictureByte(f, i, k);
            }
        }
        out.write(reinterpret_cast<const char*>(rec.data()), static_cast<std::streamsize>(rec.size()));
    }
    // The stream's failure state is sticky, so one check after all writes catches any write that
    // failed.
    if (!out) throw std::runtime_error("cannot write clip " + path);
}

uint32_t readU32(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

int32_t readI32(const std::vector<uint8_t>& bytes, size_t at) { return static_cast<int32_t>(readU32(bytes, at)); }

}  // namespace oxmtest
