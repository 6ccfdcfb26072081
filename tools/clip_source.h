// A clip or a still image opened through the library's public interface:
// its properties and its frames. A clip is an OxmFile object; a still opens
// through the flat functions (the only way in for stills) and behaves as a
// progressive clip of one frame.
//
// A clip is read through a buffered handle the tool opens (clip_handle.h).
#ifndef OXM_TOOL_CLIP_SOURCE_H
#define OXM_TOOL_CLIP_SOURCE_H

#include <cstdint>
#include <memory>
#include <string>

#include "clip_sound.h"
#include "field_weave.h"

class OxmFile;

namespace oxmtool {

class ClipHandle;

// A buffer from the library's page-aligned pool, handed back when it goes:
// frames move between pool buffers and the file without a copy.
class PoolBuffer {
public:
    PoolBuffer() = default;
    explicit PoolBuffer(uint64_t bytes);  // throws ToolError when the pool has no room
    ~PoolBuffer();
    PoolBuffer(PoolBuffer&& other) noexcept;
    PoolBuffer& operator=(PoolBuffer&& other) noexcept;
    PoolBuffer(const PoolBuffer&) = delete;
    PoolBuffer& operator=(const PoolBuffer&) = delete;

    uint8_t* data() const { return bytes; }
    uint32_t size() const { return length; }

private:
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
};

struct SourceInfo {
    std::string path;
    bool isStill = false;
    bool hasVideo = false;
    bool hasKey = false;
    bool hasAudio = false;
    uint32_t width = 0;             // pixels of a line
    uint32_t fieldLines = 0;        // lines of a field; of the whole picture for a still
    double fieldsPerSecond = 0.0;   // as the library reports it; 1.0 for a still
    uint64_t frames = 0;
    uint64_t samples = 0;
    uint32_t cadence[5] = {};       // samples of frame n are cadence[n % 5]
    uint32_t videoChunkBytes = 0;   // one video field (a still: the whole picture)
    uint32_t keyChunkBytes = 0;
    uint32_t audioChunkBytes = 0;
    uint64_t dataStart = 0;         // where frame record 0 starts (a clip)
    uint32_t recordSize = 0;        // bytes from one record to the next (a clip)
    // As the library describes the clip (a still: 1/1, 1/1, no fields).
    uint32_t rateNumerator = 1, rateDenominator = 1;   // frames per second
    uint32_t aspectNumerator = 1, aspectDenominator = 1;  // pixel aspect of a 4:3 picture
    bool field2OnTop = false;       // field 2 holds the frame's first raster line
    ClipSound sound;                // all 0 without sound
    // The field rate reported is twice the frame rate described: false for
    // a clip whose rate nothing fixes (it reports a default field rate).
    bool standardRate = false;

    FieldPlacement placement() const;
    uint32_t samplesInFrame(uint64_t frame) const { return cadence[frame % 5]; }
    // Number of the first sample of `frame`, counted from frame 0.
    uint64_t firstSampleOf(uint64_t frame) const;
};

// One frame's buffers, each the size of its role's chunk.
struct FrameBuffers {
    PoolBuffer video1, video2, key1, key2, audio;
    bool video1Done = false, video2Done = false, key1Done = false, key2Done = false, audioDone = false;
};

class ClipSource {
public:
    // Throws ToolError (exit 2) naming the file and the reason when it is
    // missing, neither a clip nor a still, or cannot be opened.
    explicit ClipSource(const std::string& path);
    ~ClipSource();
    ClipSource(const ClipSource&) = delete;
    ClipSource& operator=(const ClipSource&) = delete;

    const SourceInfo& info() const { return meta; }
    // Buffers for the roles asked for that the source has.
    FrameBuffers makeBuffers(bool video, bool key, bool audio) const;
    // Reads every role that has a buffer; the Done flags say which came whole.
    // Throws ToolError when the library raises an error.
    void read(uint32_t frame, FrameBuffers& buffers);

private:
    void openClip();
    void openStill();
    void requireOneGeometry(const struct StreamChunks& chunks) const;
    SourceInfo meta;
    std::unique_ptr<ClipHandle> handle;  // outlives the clip object that uses it
    std::unique_ptr<OxmFile> clip;
};

// "video field 2" and so on, for messages.
std::string missingRoles(const FrameBuffers& buffers);

}  // namespace oxmtool

#endif
