// A caller's frame buffers checked, turned into whole chunks and back.
#include "clip/frame_buffers.h"

#include <cstring>

#include "base/checked_size.h"
#include "clip/audio_chunk_header.h"
#include "clip/clip_format.h"
#include "clip/playback_format.h"

namespace oxm {

namespace {

// Names of roles 0 to 3, in role order, used only in failure messages.
constexpr const char* kFieldNames[4] = {"video field 1", "video field 2", "key field 1", "key field 2"};

// A woven picture and the roles its fields take.
struct Woven {
    const char* name;
    int firstRole;
    // Member pointers, so one check and one copy routine serve both the picture and the key
    // picture.
    void* OxmFrameBuffers::*picture;
    uint64_t OxmFrameBuffers::*stride;
};
// The picture takes video fields 1 and 2 (roles 0 and 1); the key picture takes key fields 1 and 2
// (roles 2 and 3).
constexpr Woven kWoven[2] = {{"picture", 0, &OxmFrameBuffers::picture, &OxmFrameBuffers::pictureStride},
                             {"key picture", 2, &OxmFrameBuffers::keyPicture, &OxmFrameBuffers::keyPictureStride}};

// A still's picture is one field of all its rows.
uint32_t fieldsOf(const FrameShape& shape) { return shape.order == OXMLIB_FIELD_ORDER_PROGRESSIVE ? 1u : 2u; }

// Bytes of one field's lines: for example, 240 lines of 1440 bytes give 345600.
uint32_t pictureBytes(const OxmStreamLayout& stream) { return stream.lines * stream.bytesPerLine; }

// A missing woven buffer leaves nothing to check. Otherwise the woven picture must replace its
// field buffers rather than join them, each field the order uses must exist, and its stride must
// cover a whole row and keep the last row within reach.
Failure checkWoven(const FrameShape& shape, const OxmFrameBuffers& b, const Woven& w) {
    if (b.*w.picture == nullptr) return Failure{};
    const OxmStreamLayout* streams = shape.layout.streams;
    if (b.field[w.firstRole] != nullptr || b.field[w.firstRole + 1] != nullptr) {
        return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "a field and a woven %s given for the same stream", w.name);
    }
    // A progressive shape uses one field, so a still needs only the first role of the pair.
    for (uint32_t k = 0; k < fieldsOf(shape); ++k) {
        if (!streams[w.firstRole + k].present) {
            return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "a %s given; the clip has no %s", w.name,
                               kFieldNames[w.firstRole + k]);
        }
    }
    const OxmStreamLayout& field = streams[w.firstRole];
    const uint64_t stride = b.*w.stride;
    if (stride < field.bytesPerLine) {
        return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "a %s stride of %llu bytes, fewer than a row's %u", w.name,
                           static_cast<unsigned long long>(stride), field.bytesPerLine);
    }
    // The last row must be addressable from the first.
    uint64_t span = 0;
    // Example: 243 lines a field, two fields and a 1440-byte stride span 699840 bytes.
    const uint64_t rows = uint64_t{field.lines} * fieldsOf(shape);
    // PTRDIFF_MAX bounds the span so that the offset of the last row fits in a pointer difference.
    if (!checkedMultiply(stride, rows, &span) || span > PTRDIFF_MAX) {
        return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "a %s stride of %llu bytes reaches past memory", w.name,
                           static_cast<unsigned long long>(stride));
    }
    return Failure{};
}

}  // namespace

bool describeFrame(OxmFile& clip, uint32_t frame, FrameShape* shape) {
    shape->layout = OxmClipLayout{};
    // size must be set before the call, because GetLayout refuses a record that is missing or
    // shorter than the structure it fills.
    shape->layout.size = sizeof shape->layout;
    if (!OxmFile_GetLayout(clip, &shape->layout)) return false;
    const OxmStreamLayout* streams = shape->layout.streams;
    if (!clip.IsFielded()) {
        shape->order = OXMLIB_FIELD_ORDER_PROGRESSIVE;
    } else {
        // The field order comes from the line count of video field 1, or from key field 1 when the
        // clip has no video.
        shape->order = fieldOrderOfLines(streams[0].present ? streams[0].lines : streams[2].lines);
    }
    // The samples this frame holds by the clip's cadence; 0 for a clip with no sound.
    shape->cadenceSamples = streams[4].present ? clip.GetNoSamples(frame) : 0;
    return true;
}

Failure checkFrameBuffers(const FrameShape& shape, const OxmFrameBuffers* buffers, Transfer direction) {
    if (buffers == nullptr) return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "no buffers given");
    // The caller's size must cover this library's record, so every field read below lies inside
    // it.
    if (buffers->size < sizeof(OxmFrameBuffers)) {
        return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "buffers of %u bytes; this library takes %u", buffers->size,
                           static_cast<uint32_t>(sizeof(OxmFrameBuffers)));
    }
    const OxmFrameBuffers& b = *buffers;
    const OxmStreamLayout* streams = shape.layout.streams;
    for (int i = 0; i < 4; ++i) {
        if (b.field[i] == nullptr) continue;
        if (!streams[i].present) return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "the clip has no %s", kFieldNames[i]);
        // Room is measured against the whole chunk, not only its lines, because prepareChunks uses
        // the caller's buffer as the chunk itself.
        if (b.fieldBytes[i] < streams[i].chunkBytes) {
            return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "%s: %llu bytes of room; its chunk takes %u", kFieldNames[i],
                               static_cast<unsigned long long>(b.fieldBytes[i]), streams[i].chunkBytes);
        }
    }
    for (const Woven& w : kWoven) {
        const Failure why = checkWoven(shape, b, w);
        if (why.failed()) return why;
    }
    if (b.samples != nullptr) {
        if (!streams[4].present) return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "the clip has no sound");
        // A write must give exactly the cadence count, because that count goes into the chunk
        // header; a read may give any count and is told how many arrived.
        if (direction == Transfer::Write && b.sampleCount != shape.cadenceSamples) {
            return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "%u samples given; the frame holds %u", b.sampleCount,
                               shape.cadenceSamples);
        }
        // Room for the cadence count is required in both directions: 1602 samples need 12816
        // bytes.
        const uint64_t need = uint64_t{shape.cadenceSamples} * kBytesPerSample;
        if (b.samplesBytes < need) {
            return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "sound: %llu bytes of room; the frame's %u samples take %llu",
                               static_cast<unsigned long long>(b.samplesBytes), shape.cadenceSamples,
                               static_cast<unsigned long long>(need));
        }
    }
    return Failure{};
}

// Gives each role a chunk pointer: field buffers serve as chunks directly, while woven pictures
// and sound get pool scratch. Only a write fills the scratch; a read leaves it for finishRead.
Failure prepareChunks(const FrameShape& shape, const OxmFrameBuffers& b, Transfer direction, FrameChunks* chunks) {
    const OxmStreamLayout* streams = shape.layout.streams;
    const auto scratch = [&](int r) -> bool {
        chunks->scratch[r] = PoolBuffer::take(streams[r].chunkBytes);
        chunks->role[r] = chunks->scratch[r].get();
        return !chunks->scratch[r].empty();
    };
    const auto noMemory = [&](int r) {
        return makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "no memory for a %u-byte chunk", streams[r].chunkBytes);
    };
    // Field buffers are copied first; a woven picture then takes its roles, which checkWoven has
    // left free of field buffers.
    for (int i = 0; i < 4; ++i) chunks->role[i] = b.field[i];
    for (const Woven& w : kWoven) {
        if (b.*w.picture == nullptr) continue;
        uint8_t* fields[2] = {};
        for (uint32_t k = 0; k < fieldsOf(shape); ++k) {
            const int r = w.firstRole + static_cast<int>(k);
            if (!scratch(r)) return noMemory(r);
            fields[k] = chunks->scratch[r].get();
        }
        if (direction != Transfer::Write) continue;
        const OxmStreamLayout& field = streams[w.firstRole];
        unweaveFields(static_cast<const uint8_t*>(b.*w.picture), b.*w.stride, fieldsOf(shape), field.lines,
                      field.bytesPerLine, shape.order, fields);
        // What follows a field's lines in its chunk carries no meaning: zeros,
        // not whatever the pool's last user left.
        for (uint32_t k = 0; k < fieldsOf(shape); ++k) {
            const uint32_t used = pictureBytes(field);
            std::memset(fields[k] + used, 0, streams[w.firstRole + k].chunkBytes - used);
        }
    }
    if (b.samples != nullptr) {
        if (!scratch(4)) return noMemory(4);
        if (direction == Transfer::Write) {
            uint8_t* chunk = chunks->scratch[4].get();
            // On a write, sampleCount equals the cadence count: for example, 1602 samples are
            // 12816 bytes, and in a 13312-byte chunk the 480 bytes after the 16-byte header and
            // the samples are zeroed.
            const uint32_t bytes = b.sampleCount * kBytesPerSample;
            buildAudioChunkHeader(b.sampleCount, chunk);
            std::memcpy(chunk + kAudioHeaderSize, b.samples, bytes);
            std::memset(chunk + kAudioHeaderSize + bytes, 0, streams[4].chunkBytes - kAudioHeaderSize - bytes);
        }
    }
    return Failure{};
}

// Bit r is set for each role that had a chunk and finished; a role the caller gave no buffer for
// never sets its bit.
uint32_t writtenBits(const FrameChunks& chunks, const bool (&done)[kFrameRoles]) {
    uint32_t bits = 0;
    for (int r = 0; r < kFrameRoles; ++r) {
        if (chunks.role[r] != nullptr && done[r]) bits |= 1u << r;
    }
    return bits;
}

// The bits a transfer would report if every role it has a chunk for finished.
uint32_t askedBits(const FrameChunks& chunks) {
    const bool all[kFrameRoles] = {true, true, true, true, true};
    return writtenBits(chunks, all);
}

uint32_t finishRead(const FrameShape& shape, const FrameChunks& chunks, const bool (&done)[kFrameRoles],
                    uint32_t frame, OxmFrameBuffers* buffers, Failure* why) {
    OxmFrameBuffers& b = *buffers;
    const OxmStreamLayout* streams = shape.layout.streams;
    // The sound bit is cleared here and set again only after the chunk's header parses and its
    // samples fit.
    uint32_t bits = writtenBits(chunks, done) & ~kSoundDone;
    for (const Woven& w : kWoven) {
        if (b.*w.picture == nullptr) continue;
        const uint8_t* fields[2] = {};
        for (uint32_t k = 0; k < fieldsOf(shape); ++k) {
            const int r = w.firstRole + static_cast<int>(k);
            // A field that did not finish stays null, so weaveFields leaves its rows of the
            // caller's picture as they were.
            if (done[r]) fields[k] = chunks.scratch[r].get();
        }
        const OxmStreamLayout& field = streams[w.firstRole];
        weaveFields(fields, fieldsOf(shape), field.lines, field.bytesPerLine, shape.order,
                    static_cast<uint8_t*>(b.*w.picture), b.*w.stride);
    }
    if (b.samples != nullptr && done[4]) {
        const uint8_t* chunk = chunks.scratch[4].get();
        AudioChunkContents contents;
        Failure bad = parseAudioChunkHeader(chunk, streams[4].chunkBytes, &contents);
        // The chunk's own sample count is checked against the caller's room before any copy, so
        // the copy below never exceeds samplesBytes.
        if (!bad.failed() && uint64_t{contents.samples} * kBytesPerSample > b.samplesBytes) {
            bad = makeFailure(OXMLIB_ERROR_DAMAGED, 0, "the chunk holds %u samples, more than the frame's %u",
                              contents.samples, shape.cadenceSamples);
        }
        if (bad.failed()) {
            // The failure names the frame and the sound stream, and the roles that did finish
            // still report their bits.
            prefixFailure(bad, "frame %u, sound", frame);
            *why = bad;
        } else {
            std::memcpy(b.samples, chunk + contents.firstSampleOffset, uint64_t{contents.samples} * kBytesPerSample);
            b.sampleCount = contents.samples;
            bits |= kSoundDone;
        }
    }
    // done is written on failure too, so the caller sees which roles arrived.
    b.done = bits;
    return bits;
}

namespace {

// One row: a picture's rows are short (1440 bytes of video, 720 of key) and
// many, so the copy is made of fixed 64-byte moves the compiler lays out
// inline rather than a library call per row, whose set-up costs as much as
// a third of the row's own copy when the bytes are in cache.
inline void copyRow(uint8_t* to, const uint8_t* from, uint32_t bytes) {
    uint32_t at = 0;
    // Example: a 1440-byte video row is 22 moves of 64 bytes and a 32-byte tail; a 720-byte key
    // row is 11 moves and a 16-byte tail.
    for (; at + 64 <= bytes; at += 64) __builtin_memcpy(to + at, from + at, 64);
    if (at < bytes) std::memcpy(to + at, from + at, bytes - at);
}

}  // namespace

// Rows in raster order, the fields taking turns, so that the picture is
// written (or read) front to back as a plain copy would.
void weaveFields(const uint8_t* const* fields, uint32_t fieldCount, uint32_t linesPerField, uint32_t rowBytes,
                 OXMLIB_FIELD_ORDER order, uint8_t* picture, uint64_t stride) {
    for (uint32_t line = 0; line < linesPerField; ++line) {
        // A field holds its rows packed rowBytes apart; only the picture uses the caller's stride.
        const uint64_t at = uint64_t{line} * rowBytes;
        for (uint32_t f = 0; f < fieldCount; ++f) {
            if (fields[f] != nullptr) copyRow(picture + rasterRow(order, f, line) * stride, fields[f] + at, rowBytes);
        }
    }
}

void unweaveFields(const uint8_t* picture, uint64_t stride, uint32_t fieldCount, uint32_t linesPerField,
                   uint32_t rowBytes, OXMLIB_FIELD_ORDER order, uint8_t* const* fields) {
    for (uint32_t line = 0; line < linesPerField; ++line) {
        const uint64_t at = uint64_t{line} * rowBytes;
        for (uint32_t f = 0; f < fieldCount; ++f) {
            // The mirror of weaveFields: the picture row that the order gives to field f at this
            // line goes to that field's packed row.
            if (fields[f] != nullptr) copyRow(fields[f] + at, picture + rasterRow(order, f, line) * stride, rowBytes);
        }
    }
}

}  // namespace oxm
