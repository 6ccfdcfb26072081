/*
 * Opens a clip or a still through the library, describes it in a SourceInfo and reads its frames
 * into pool buffers. A clip is opened on the tool's own handle as an OxmFile object. Its
 * properties and the library's chunk layout are copied into the info, and its streams are checked
 * to share one field geometry. A still goes through the flat functions by name and is closed by
 * name. makeBuffers sizes buffers from the chunk sizes in the info, read fills those buffers, and
 * missingRoles names any role that did not come whole.
 */
#include "clip_source.h"

#include "OxmFile.h"
#include "byte_stream.h"
#include "clip_formats.h"
#include "clip_handle.h"
#include "record_layout.h"
#include "tool_error.h"
#include "tool_system.h"

namespace oxmtool {

PoolBuffer::PoolBuffer(uint64_t size) {
    // A size of 0 leaves a null, empty buffer. read and missingRoles treat such a buffer as a role
    // that was not asked for.
    if (size == 0) return;
    // The pool allocator takes a 32-bit size, so a larger size is refused rather than cut short.
    if (size > UINT32_MAX) throw ToolError("a frame buffer of " + std::to_string(size) + " bytes is too large");
    bytes = static_cast<uint8_t*>(OxmLib_Malloc(static_cast<uint32_t>(size)));
    if (bytes == nullptr) throw ToolError("out of memory for a frame buffer of " + std::to_string(size) + " bytes");
    length = static_cast<uint32_t>(size);
}

PoolBuffer::~PoolBuffer() {
    if (bytes != nullptr) OxmLib_Free(bytes);
}

// The moved-from buffer is left empty, so its destructor frees nothing.
PoolBuffer::PoolBuffer(PoolBuffer&& other) noexcept : bytes(other.bytes), length(other.length) {
    other.bytes = nullptr;
    other.length = 0;
}

PoolBuffer& PoolBuffer::operator=(PoolBuffer&& other) noexcept {
    // Without the self-move test, the bytes would be freed and then kept as this buffer's own.
    if (this != &other) {
        if (bytes != nullptr) OxmLib_Free(bytes);
        bytes = other.bytes;
        length = other.length;
        other.bytes = nullptr;
        other.length = 0;
    }
    return *this;
}

FieldPlacement SourceInfo::placement() const {
    FieldPlacement p;
    p.width = width;
    p.fieldLines = fieldLines;
    p.fielded = !isStill;
    // A still is one progressive picture, so field 2 is never on top.
    p.field2OnTop = !isStill && field2OnTop;
    return p;
}

uint64_t SourceInfo::firstSampleOf(uint64_t frame) const {
    const uint64_t five = uint64_t{cadence[0]} + cadence[1] + cadence[2] + cadence[3] + cadence[4];
    // Each whole group of five frames adds the cadence sum. The frames of the last, partial group
    // then add their counts one by one. With a cadence of 1602, 1601, 1602, 1601, 1602 (8008 in
    // all), frame 7 starts at 8008 + 1602 + 1601 = 11211.
    uint64_t first = frame / 5 * five;
    for (uint64_t i = 0; i < frame % 5; ++i) first += cadence[i];
    return first;
}

ClipSource::ClipSource(const std::string& path) {
    meta.path = path;
    // A missing name is told as such, not as a file of no known type.
    fileSize(path);
    switch (IsOxm(path.c_str())) {
        case OXMLIB_TYPE_CLIP: openClip(); break;
        case OXMLIB_TYPE_STILL: openStill(); break;
        default: throw ToolError(path + ": neither a clip file nor a still image the library reads", kExitUsage);
    }
}

ClipSource::~ClipSource() {
    // Only a still is closed by name. For a clip, the members are destroyed in reverse order, so
    // the clip object goes before the handle it uses.
    if (meta.isStill) CloseOxmFile(meta.path.c_str());
}

void ClipSource::openClip() {
    try {
        handle.reset(new ClipHandle(meta.path, false));
        clip.reset(new OxmFile(handle->get()));
        meta.hasVideo = clip->HasVideoChannel();
        meta.hasKey = clip->HasAlphaChannel();
        meta.hasAudio = clip->HasAudioChannel();
        clip->GetRAWVideoDataResolution(meta.width, meta.fieldLines);
        meta.fieldsPerSecond = clip->GetFramesPerSecond();
        meta.frames = clip->GetNoFrames();
        OxmClipFormat format{};
        format.size = sizeof format;
        if (!OxmFile_GetFormat(*clip, &format)) {
            throw ToolError(meta.path + ": " + libraryReason("its picture format cannot be read"), kExitUsage);
        }
        meta.rateNumerator = format.rateNum;
        meta.rateDenominator = format.rateDen;
        meta.aspectNumerator = format.aspectNum;
        meta.aspectDenominator = format.aspectDen;
        // Bottom-first order means field 2 holds the frame's first raster line.
        meta.field2OnTop = format.fieldOrder == OXMLIB_FIELD_ORDER_BOTTOM_FIRST;
        meta.sound = soundOf(format);
        // The comparison is exact: 30000/1001 gives twice 29.97002997... fields, and it must equal
        // the library's reported field rate for the clip to be held to the five-frame sample sum.
        meta.standardRate = format.rateDen != 0 &&
                            meta.fieldsPerSecond == 2.0 * format.rateNum / format.rateDen;
        if (meta.hasAudio) {
            // Frames 0 to 4 give the cadence that samplesInFrame repeats for every later frame.
            for (uint32_t i = 0; i < 5; ++i) meta.cadence[i] = clip->GetNoSamples(i);
            meta.samples = clip->GetNoSamples();
        }
    } catch (const char* message) {
        throw ToolError(meta.path + ": " + libraryReason(message), kExitUsage);
    }
    StreamChunks chunks;
    if (!streamChunksOf(*clip, &chunks)) {
        throw ToolError(meta.path + ": " + libraryReason("the library gives no layout"), kExitUsage);
    }
    // Only field 1's chunk sizes are kept. requireOneGeometry then refuses a field 2 whose chunks
    // differ from them.
    meta.videoChunkBytes = chunks.role[kVideo1].chunkSize;
    meta.keyChunkBytes = chunks.role[kKey1].chunkSize;
    meta.audioChunkBytes = chunks.role[kAudio].chunkSize;
    meta.dataStart = chunks.dataStart;
    meta.recordSize = chunks.recordSize;
    requireOneGeometry(chunks);
}

// The tool sizes its buffers and weaves its frames from one field size. A
// clip whose streams disagree (fields of two sizes, a chunk too small for
// its lines) would weave nonsense: it is refused, naming the stream.
void ClipSource::requireOneGeometry(const StreamChunks& chunks) const {
    // The clip has no property for field 2 of a stream, so those entries are taken from the layout
    // itself.
    const bool present[kRoleCount] = {meta.hasVideo, chunks.role[kVideo2].present, meta.hasKey,
                                      chunks.role[kKey2].present, meta.hasAudio};
    for (int r = 0; r < kRoleCount; ++r) {
        const RoleChunk& c = chunks.role[r];
        if (c.present != present[r]) {
            throw ToolError(meta.path + ": the library's layout and its clip disagree about " + roleName(r));
        }
        if (!c.present) continue;
        const bool picture = r != kAudio;
        const uint32_t expected = r == kAudio ? meta.audioChunkBytes
                                              : (r == kVideo1 || r == kVideo2 ? meta.videoChunkBytes : meta.keyChunkBytes);
        // The lines the tool weaves: the clip's width, two bytes a pixel of video, one of key.
        const uint64_t needed = picture ? uint64_t{meta.width} * (r == kVideo1 || r == kVideo2 ? 2 : 1) * c.lines
                                        : kAudioHeaderBytes;
        // For a 720-pixel video field of 243 lines, needed is 720 x 2 x 243 = 349920 bytes. A
        // larger chunk passes but a smaller one does not. An audio chunk needs at least its
        // header.
        if ((picture && c.lines != meta.fieldLines) || c.chunkSize != expected || c.chunkSize < needed) {
            throw ToolError(meta.path + ": " + roleName(r) + " has " +
                            (picture ? std::to_string(c.lines) + "-line fields in " : std::string()) + "chunks of " +
                            std::to_string(c.chunkSize) + " bytes; oxm reads clips whose streams share " +
                            std::to_string(meta.fieldLines) + "-line fields in chunks of " +
                            std::to_string(expected) + " bytes");
        }
    }
}

void ClipSource::openStill() {
    meta.isStill = true;
    uint32_t sampleRate = 0;
    bool fielded = false;
    bool ok = false;
    try {
        ok = GetOxmProperties(meta.path.c_str(), &meta.hasVideo, &meta.width, &meta.fieldLines,
                              &meta.fieldsPerSecond, &fielded, &meta.hasKey, &meta.hasAudio, &sampleRate);
    } catch (const char* message) {
        throw ToolError(meta.path + ": " + libraryReason(message), kExitUsage);
    }
    if (!ok) throw ToolError(meta.path + ": " + libraryReason("cannot be read as a still image"), kExitUsage);
    // 4:2:2 pairs two pixels with one chroma sample, so an odd width cannot be laid out.
    if (meta.width % 2 != 0) {
        throw ToolError(meta.path + ": a still of odd width (" + std::to_string(meta.width) +
                            " pixels) has no 4:2:2 picture",
                        kExitUsage);
    }
    meta.frames = 1;
    // For a still, fieldLines counts the whole picture's lines. Video takes two bytes a pixel and
    // key takes one.
    const uint64_t pixels = uint64_t{meta.width} * meta.fieldLines;
    // Chunk sizes are 32-bit: 50000 x 50000 pixels would need 5e9 bytes and are refused.
    if (pixels * 2 > UINT32_MAX) throw ToolError(meta.path + ": the still is too large", kExitUsage);
    meta.videoChunkBytes = static_cast<uint32_t>(pixels * 2);
    if (meta.hasKey) meta.keyChunkBytes = static_cast<uint32_t>(pixels);
}

FrameBuffers ClipSource::makeBuffers(bool video, bool key, bool audio) const {
    FrameBuffers b;
    if (video && meta.hasVideo) {
        b.video1 = PoolBuffer(meta.videoChunkBytes);
        // A still has only field-1 buffers, because it is one progressive picture.
        if (!meta.isStill) b.video2 = PoolBuffer(meta.videoChunkBytes);
    }
    if (key && meta.hasKey) {
        b.key1 = PoolBuffer(meta.keyChunkBytes);
        if (!meta.isStill) b.key2 = PoolBuffer(meta.keyChunkBytes);
    }
    // A role that was not asked for, or that the source lacks, keeps a null buffer.
    if (audio && meta.hasAudio) b.audio = PoolBuffer(meta.audioChunkBytes);
    return b;
}

void ClipSource::read(uint32_t frame, FrameBuffers& b) {
    try {
        if (meta.isStill) {
            const bool ok = ReadOxmFile(meta.path.c_str(), 0, b.video1.data(), nullptr, b.key1.data(), nullptr,
                                        nullptr, false);
            // A role counts as read only if it had a buffer.
            b.video1Done = ok && b.video1.data() != nullptr;
            b.key1Done = ok && b.key1.data() != nullptr;
            // A still never reads field 2 or audio. Clearing these flags keeps a reused buffer set
            // from carrying stale values.
            b.video2Done = b.key2Done = b.audioDone = false;
            return;
        }
        clip->ReadData(frame, b.video1.data(), &b.video1Done, b.video2.data(), &b.video2Done, b.key1.data(),
                       &b.key1Done, b.key2.data(), &b.key2Done, b.audio.data(), &b.audioDone);
    } catch (const char* message) {
        // Unlike the open errors, this error names no exit code, so check counts it as damage
        // rather than as an unreadable file.
        throw ToolError(meta.path + ": frame " + std::to_string(frame) + ": " + libraryReason(message));
    }
}

std::string missingRoles(const FrameBuffers& b) {
    std::string roles;
    const auto note = [&](const PoolBuffer& buffer, bool done, const char* name) {
        // A role without a buffer was never asked for, so it is not reported as missing.
        if (buffer.data() == nullptr || done) return;
        if (!roles.empty()) roles += ", ";
        roles += name;
    };
    note(b.video1, b.video1Done, "video field 1");
    note(b.video2, b.video2Done, "video field 2");
    note(b.key1, b.key1Done, "key field 1");
    note(b.key2, b.key2Done, "key field 2");
    note(b.audio, b.audioDone, "audio");
    return roles;
}

}  // namespace oxmtool
