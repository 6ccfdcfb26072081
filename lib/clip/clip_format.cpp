/*
 * Converts the clip format's little-endian byte layouts (file header, stream descriptors and sound
 * chunk headers) to structs and back, and derives a clip's layout from its descriptor table.
 * layOutStreams gives each usable descriptor a role and the position of its chunk in record 0,
 * starting at dataStart and adding chunk sizes in table order. It also picks the frame rate from
 * picture line counts or from the audio chunk size. countFrames and fillCadence then use that
 * layout and the sound headers to say how many frames a file holds and how many samples each
 * cadence entry carries.
 */
#include "clip/clip_format.h"

#include <cstring>
#include <vector>

namespace oxm {
namespace {

// Little-endian: the bytes 01 02 03 04 give 0x04030201.
uint32_t getU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
// The value is built as unsigned and then reinterpreted, so the bytes FF FF give -1.
int16_t getI16(const unsigned char* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}
void putU32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void putI16(unsigned char* p, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
}

// The rate a picture stream of this many lines fixes, or 0 for none.
double rateOfLines(uint32_t lines) {
    // Both 525-line field sizes share one rate.
    if (lines == kLines525 || lines == kLines525Full) return kRate525;
    if (lines == kLines625) return kRate625;
    return 0.0;
}

// The audio chunk size alone tells the standard apart.
double rateOfAudioChunk(uint32_t chunkSize) {
    if (chunkSize == kAudioChunk625) return kRate625;
    if (chunkSize == kAudioChunk525) return kRate525;
    return 0.0;
}

}  // namespace

// streamCount is read as unsigned and then cast, so a value with its top bit set becomes negative,
// which headerIsReadable refuses.
FileHeader decodeFileHeader(const unsigned char b[kFileHeaderSize]) {
    FileHeader h;
    h.magic = getU32(b);
    h.version = getU32(b + 4);
    h.dataStart = getU32(b + 8);
    h.streamCount = static_cast<int32_t>(getU32(b + 12));
    h.frameRecordSize = getU32(b + 16);
    h.headerReserved = getU32(b + 20);
    return h;
}

void encodeFileHeader(const FileHeader& h, unsigned char b[kFileHeaderSize]) {
    putU32(b, h.magic);
    putU32(b + 4, h.version);
    putU32(b + 8, h.dataStart);
    putU32(b + 12, static_cast<uint32_t>(h.streamCount));
    putU32(b + 16, h.frameRecordSize);
    putU32(b + 20, h.headerReserved);
}

// kind and format are two-byte signed fields; the rest are four bytes each.
StreamDescriptor decodeDescriptor(const unsigned char b[kDescriptorSize]) {
    StreamDescriptor d;
    d.kind = getI16(b);
    d.format = getI16(b + 2);
    d.chunkSize = getU32(b + 4);
    d.streamParam = getU32(b + 8);
    d.descriptorReserved = getU32(b + 12);
    d.bytesPerLine = getU32(b + 16);
    d.linesPerField = getU32(b + 20);
    return d;
}

void encodeDescriptor(const StreamDescriptor& d, unsigned char b[kDescriptorSize]) {
    putI16(b, d.kind);
    putI16(b + 2, d.format);
    putU32(b + 4, d.chunkSize);
    putU32(b + 8, d.streamParam);
    putU32(b + 12, d.descriptorReserved);
    putU32(b + 16, d.bytesPerLine);
    putU32(b + 20, d.linesPerField);
}

// The tag is copied raw, and byteCount stays signed so that the parse can refuse negative counts.
AudioChunkHeader decodeAudioHeader(const unsigned char b[kAudioHeaderSize]) {
    AudioChunkHeader h;
    std::memcpy(h.tag, b, 4);
    h.byteCount = static_cast<int32_t>(getU32(b + 4));
    h.reserved1 = getU32(b + 8);
    h.reserved2 = getU32(b + 12);
    return h;
}

void encodeAudioHeader(const AudioChunkHeader& h, unsigned char b[kAudioHeaderSize]) {
    std::memcpy(b, h.tag, 4);
    putU32(b + 4, static_cast<uint32_t>(h.byteCount));
    putU32(b + 8, h.reserved1);
    putU32(b + 12, h.reserved2);
}

bool headerIsReadable(const FileHeader& h) {
    return h.magic == kMagic && h.version == kVersion && h.streamCount > 0;
}

bool layOutStreams(const FileHeader& header, const StreamDescriptor* table, uint32_t count, ClipLayout* layout,
                   LayoutRefusal* refusal) {
    // `refusal` may be null; its writes then land in a local.
    LayoutRefusal ignored = LayoutRefusal::None;
    LayoutRefusal& why = refusal != nullptr ? *refusal : ignored;
    why = LayoutRefusal::None;
    *layout = ClipLayout{};
    layout->framesPerSecond = kDefaultRate;
    // The running sum is 64-bit, so adding 32-bit chunk sizes cannot wrap before the bound below
    // is checked.
    uint64_t running = header.dataStart;
    auto take = [&](Role role, const StreamDescriptor& d) -> bool {
        // Chunks must be whole sectors.
        if (d.chunkSize % kSectorSize != 0) {
            why = LayoutRefusal::PartialSector;
            return false;
        }
        // A record-0 offset beyond 32 bits cannot be a real clip; refusing it
        // keeps every later position sum exact.
        if (running > UINT32_MAX) {
            why = LayoutRefusal::OffsetTooFar;
            return false;
        }
        RoleLayout& slot = layout->roles[static_cast<size_t>(role)];
        slot.present = true;
        slot.chunkSize = d.chunkSize;
        slot.offset = static_cast<uint32_t>(running);
        slot.lines = d.linesPerField;
        // The bound is checked before each chunk is added, so it limits where a chunk starts, not
        // where it ends.
        running += d.chunkSize;
        return true;
    };
    // Fills the first free role of a pair; once both are taken, later descriptors of that format
    // are passed over rather than refused.
    auto freeOf = [&](Role first, Role second, Role* out) {
        if (!layout->roles[static_cast<size_t>(first)].present) {
            *out = first;
            return true;
        }
        if (!layout->roles[static_cast<size_t>(second)].present) {
            *out = second;
            return true;
        }
        return false;
    };
    for (uint32_t i = 0; i < count; ++i) {
        const StreamDescriptor& d = table[i];
        // Descriptors of any other kind are passed over.
        if (d.kind == kKindPicture) {
            Role role;
            if (d.format == kFormatVideoField) {
                if (!freeOf(Role::VideoField1, Role::VideoField2, &role)) continue;
            } else if (d.format == kFormatKeyField) {
                if (!freeOf(Role::KeyField1, Role::KeyField2, &role)) continue;
            } else {
                // A picture format other than video or key refuses the whole table. Roles laid
                // before this point stay in `layout`.
                why = LayoutRefusal::UnknownFormat;
                return false;
            }
            if (!take(role, d)) return false;
            // A known line count sets the rate; an unknown one keeps the rate held so far. Later
            // descriptors, including audio, may replace it.
            if (const double rate = rateOfLines(d.linesPerField)) layout->framesPerSecond = rate;
        } else if (d.kind == kKindAudio) {
            if (d.format != kFormatAudio) {
                why = LayoutRefusal::UnknownFormat;
                return false;
            }
            // Only the first audio descriptor is laid out.
            if (layout->roles[static_cast<size_t>(Role::Audio)].present) continue;
            if (!take(Role::Audio, d)) return false;
            if (const double rate = rateOfAudioChunk(d.chunkSize)) layout->framesPerSecond = rate;
        }
    }
    return true;
}

bool layOutTable(const FileHeader& header, const unsigned char* table, uint32_t count, ClipLayout* layout) {
    std::vector<StreamDescriptor> descriptors(count);
    // The offset is computed in 64 bits, so a large `count` cannot wrap it.
    for (uint32_t i = 0; i < count; ++i) descriptors[i] = decodeDescriptor(table + uint64_t{i} * kDescriptorSize);
    return layOutStreams(header, descriptors.data(), count, layout);
}

// A trailing partial record is not counted. False for a file shorter than dataStart or a record
// size of 0.
bool countFrames(uint64_t fileSize, uint32_t dataStart, uint32_t frameRecordSize, uint64_t* frames) {
    if (fileSize < dataStart || frameRecordSize == 0) return false;
    *frames = (fileSize - dataStart) / frameRecordSize;
    return true;
}

void fillCadence(double framesPerSecond, uint32_t known, const int32_t byteCounts[kCadenceLength],
                 uint32_t audioSamples[kCadenceLength], uint32_t broken) {
    // Any rate other than kRate525 takes the 625-line total.
    int64_t total = framesPerSecond == kRate525 ? kSamplesPer5Frames525 : kSamplesPer5Frames625;
    if (known > kCadenceLength) known = kCadenceLength;
    // A header whose byte count is 0 was never written (its record was laid
    // down with the pictures alone): its entry is shared out as for a record
    // not yet present.
    bool settled[kCadenceLength] = {};
    uint32_t open = kCadenceLength;
    for (uint32_t i = 0; i < known; ++i) {
        // Bit i of `broken` marks entry i. A broken entry counts as 0 samples but is still
        // settled.
        const bool isBroken = (broken >> i & 1u) != 0;
        if (byteCounts[i] == 0 && !isBroken) continue;
        settled[i] = true;
        --open;
        audioSamples[i] = isBroken ? 0 : static_cast<uint32_t>(byteCounts[i] / static_cast<int32_t>(kBytesPerSample));
        total -= audioSamples[i];
    }
    // Settled counts above the total leave 0 to share, never a negative amount.
    if (total < 0) total = 0;
    for (uint32_t i = 0; i < kCadenceLength; ++i) {
        if (settled[i]) continue;
        // Each open entry takes what is left divided by the entries still open, so remainders fall
        // to later entries. For example, 10 samples over 3 open entries gives 3, 3 and 4.
        const int64_t share = total / static_cast<int64_t>(open);
        audioSamples[i] = static_cast<uint32_t>(share);
        total -= share;
        --open;
    }
}

}  // namespace oxm
