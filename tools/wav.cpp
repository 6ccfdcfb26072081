#include "wav.h"

#include <cstring>

#include "base/byte_order.h"
#include "byte_stream.h"
#include "tool_error.h"
#include "wording.h"

namespace oxmtool {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;
// The part of the PCM sub-format GUID after its leading 16-bit format tag.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr size_t kMaxFmtBytes = 1024;

// Every field of the header goes through here: grow, then copy into the new
// room. (std::vector::insert of a byte range draws a false
// -Wstringop-overflow from GCC 12 when optimising; this form does not.)
void putBytes(std::vector<uint8_t>& out, const void* bytes, size_t count) {
    const size_t at = out.size();
    if (count > out.max_size() - at) throw ToolError("a WAV header too large to build");
    out.resize(at + count);
    std::memcpy(out.data() + at, bytes, count);
}

void put16(std::vector<uint8_t>& out, uint16_t v) {
    uint8_t le[2];
    oxm::storeLe16(le, v);
    putBytes(out, le, sizeof le);
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t le[4];
    oxm::storeLe32(le, v);
    putBytes(out, le, sizeof le);
}

void putTag(std::vector<uint8_t>& out, const char* tag) { putBytes(out, tag, 4); }

// Four printable ASCII bytes and a size: what every RIFF chunk starts with,
// and what sound data hardly ever does.
bool looksLikeChunkHeader(const std::string& bytes) {
    if (bytes.size() < 8) return false;
    for (size_t i = 0; i < 4; ++i) {
        if (bytes[i] < 0x20 || bytes[i] > 0x7E) return false;
    }
    return true;
}

}  // namespace

std::vector<uint8_t> wavHeader(uint64_t samples, uint16_t bits, const ClipSound& sound) {
    const bool extensible = bits != 16;
    const uint32_t blockAlign = sound.channels * bits / 8;
    const uint32_t fmtBytes = extensible ? 40 : 16;
    const uint64_t dataBytes = samples * blockAlign;
    const uint64_t riffBytes = 4 + 8 + fmtBytes + 8 + dataBytes;
    if (samples > UINT32_MAX || riffBytes > UINT32_MAX) {
        throw ToolError("sound of " + std::to_string(samples) + " samples is too long for a WAV file");
    }
    std::vector<uint8_t> out;
    putTag(out, "RIFF");
    put32(out, static_cast<uint32_t>(riffBytes));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, fmtBytes);
    put16(out, extensible ? kFormatExtensible : kFormatPcm);
    put16(out, static_cast<uint16_t>(sound.channels));
    put32(out, sound.sampleRate);
    put32(out, sound.sampleRate * blockAlign);
    put16(out, static_cast<uint16_t>(blockAlign));
    put16(out, bits);
    if (extensible) {
        put16(out, 22);                 // bytes of the extension that follow
        put16(out, bits);               // valid bits
        put32(out, sound.channels == 2 ? 3 : 0);  // front left and right; else no placement told
        put16(out, kFormatPcm);
        putBytes(out, kGuidTail, sizeof kGuidTail);
    }
    putTag(out, "data");
    put32(out, static_cast<uint32_t>(dataBytes));
    return out;
}

WavReader::WavReader(InputStream& in) : stream(in), remaining(0) {
    const std::string& name = stream.name();
    uint8_t riff[12];
    if (stream.read(riff, sizeof riff) != sizeof riff || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        throw ToolError(name + ": not a WAV file (no RIFF WAVE header)");
    }
    bool haveFormat = false;
    for (;;) {
        uint8_t chunk[8];
        if (stream.read(chunk, sizeof chunk) != sizeof chunk) {
            throw ToolError(name + ": not a WAV file (" + (haveFormat ? "no data chunk" : "no fmt chunk") + ")");
        }
        const uint32_t size = oxm::loadLe32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || size > kMaxFmtBytes) throw ToolError(name + ": a fmt chunk of " +
                                                                  std::to_string(size) + " bytes");
            std::vector<uint8_t> body(size + (size & 1));
            if (stream.read(body.data(), body.size()) != body.size()) throw ToolError(name + ": the fmt chunk is cut short");
            fmt.formatTag = oxm::loadLe16(body.data());
            fmt.channels = oxm::loadLe16(body.data() + 2);
            fmt.sampleRate = oxm::loadLe32(body.data() + 4);
            fmt.bitsPerSample = oxm::loadLe16(body.data() + 14);
            if (fmt.formatTag == kFormatExtensible) {
                if (size < 40 || std::memcmp(body.data() + 26, kGuidTail, sizeof kGuidTail) != 0) {
                    throw ToolError(name + ": an extensible WAV of a sub-format other than PCM or float");
                }
                fmt.formatTag = oxm::loadLe16(body.data() + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) throw ToolError(name + ": the data chunk comes before the fmt chunk");
            fmt.dataBytes = size;
            // A writer that could not seek back leaves the size unknown (0 or
            // all bits set), and then the data runs to the end of the stream.
            // That holds only for a data chunk that is the last: a 0 followed
            // by another chunk's header is an empty data chunk.
            fmt.dataSizeKnown = size != kUnknownSize && (size != 0 || looksLikeChunkHeader(stream.peek(8)));
            if (fmt.dataSizeKnown && stream.sizeIfKnown() != 0 &&
                stream.sizeIfKnown() - stream.position() < fmt.dataBytes) {
                throw ToolError(name + ": the sound data is cut short: its chunk says " + counted(size, "byte") +
                                ", the file holds " + std::to_string(stream.sizeIfKnown() - stream.position()));
            }
            break;
        } else {
            // Another chunk (LIST, fact, ...): skip it and its pad byte.
            uint64_t skip = uint64_t{size} + (size & 1);
            uint8_t scratch[4096];
            while (skip > 0) {
                const size_t take = skip < sizeof scratch ? static_cast<size_t>(skip) : sizeof scratch;
                if (stream.read(scratch, take) != take) throw ToolError(name + ": not a WAV file (no data chunk)");
                skip -= take;
            }
        }
    }
    if (fmt.formatTag == kFormatFloat) {
        throw ToolError(name + ": floating-point samples cannot be held: a clip's sound is integer "
                        "(convert with -c:a pcm_s32le)");
    }
    if (fmt.formatTag != kFormatPcm) {
        throw ToolError(name + ": WAV format " + std::to_string(fmt.formatTag) + " is not integer PCM");
    }
    if (fmt.bitsPerSample != 16 && fmt.bitsPerSample != 24 && fmt.bitsPerSample != 32) {
        throw ToolError(name + ": " + std::to_string(fmt.bitsPerSample) +
                        "-bit samples cannot be read: 16, 24 or 32 bits are");
    }
    if (fmt.channels == 0) throw ToolError(name + ": a WAV file of no channels");
    remaining = fmt.dataBytes;
}

size_t WavReader::read(int32_t* out, size_t samples) {
    const size_t valueBytes = fmt.bitsPerSample / 8;
    const size_t frameBytes = valueBytes * fmt.channels;
    uint64_t want = uint64_t{samples} * frameBytes;
    if (fmt.dataSizeKnown && want > remaining) want = remaining - remaining % frameBytes;
    raw.resize(static_cast<size_t>(want));
    const size_t got = stream.read(raw.data(), raw.size());
    // A stream of unknown size ends wherever its writer stopped (a torn last
    // sample is not sound); one of known size must hold what it says.
    if (fmt.dataSizeKnown && got < raw.size()) {
        throw ToolError(stream.name() + ": the sound data is cut short: its chunk says " +
                        counted(fmt.dataBytes, "byte") + ", the stream ends after " +
                        std::to_string(fmt.dataBytes - remaining + got));
    }
    if (fmt.dataSizeKnown) remaining -= got;
    const size_t frames = got / frameBytes;
    const size_t values = frames * fmt.channels;
    const uint8_t* at = raw.data();
    for (size_t i = 0; i < values; ++i, at += valueBytes) {
        uint32_t v;
        switch (valueBytes) {
            case 2: v = uint32_t{oxm::loadLe16(at)} << 16; break;
            case 3: v = (uint32_t{at[0]} << 8) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 24); break;
            default: v = oxm::loadLe32(at); break;
        }
        out[i] = static_cast<int32_t>(v);
    }
    return frames;
}

void requireClipSound(const WavFormat& format, const ClipSound& clip, const std::string& name) {
    if (format.sampleRate != clip.sampleRate) {
        const std::string rate = std::to_string(clip.sampleRate);
        throw ToolError(name + ": " + std::to_string(format.sampleRate) + " Hz cannot be held: a clip's sound is " +
                        rate + " Hz (resample with -ar " + rate + ")");
    }
    if (format.channels != clip.channels) {
        const std::string channels = std::to_string(clip.channels);
        throw ToolError(name + ": " + counted(format.channels, "channel") + " cannot be held: a clip's sound has " +
                        channels + " (mix with -ac " + channels + ")");
    }
}

}  // namespace oxmtool
