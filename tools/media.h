// Pictures and sound in every container FFmpeg's libraries know, in the
// forms the commands already handle: planar 4:2:2 frames (as YUV4MPEG2
// holds them), one-byte planes for keys, and 32-bit samples at the clip's
// rate and channels.
// No FFmpeg type shows here: a build without FFmpeg (Windows) implements
// this with media_absent.cpp, whose every call says so.
#ifndef OXM_TOOL_MEDIA_H
#define OXM_TOOL_MEDIA_H

#include <cstdint>
#include <memory>
#include <string>

#include "clip_sound.h"

namespace oxmtool {

class InputStream;
class MediaSource;

// False where the tool was built without FFmpeg's libraries.
bool mediaAvailable();

// What a picture stream says of itself.
struct MediaVideoFacts {
    uint32_t width = 0, height = 0;
    uint32_t rateNumerator = 0, rateDenominator = 0;  // 0/0: not told
    char fieldOrder = '?';                            // 't', 'b', 'p', or '?' not told
    bool hasAlpha = false;
    std::string codec;
};

// The second plane a picture reader fills besides the picture.
enum class MediaPlane { None, Alpha, Grey };

class MediaPictures {
public:
    // Opens `path` ("-": standard input, told by its content) and its video
    // stream `stream` as ffprobe numbers it (-1: the first). `opened` is the
    // stream already opened on it, if any: what was peeked from a pipe is
    // read again from it. Throws ToolError.
    MediaPictures(const std::string& path, std::unique_ptr<InputStream> opened, int32_t stream, MediaPlane plane);
    ~MediaPictures();
    MediaPictures(const MediaPictures&) = delete;
    MediaPictures& operator=(const MediaPictures&) = delete;

    const MediaVideoFacts& facts() const;
    const std::string& name() const;
    // The opened file, for its sound to be read beside the pictures.
    std::shared_ptr<MediaSource> source() const;
    // Every picture is made `width` x `lines`: scaled, its shape kept by
    // padding, when `scale` (pixels of the given aspect); else its size must
    // be that already.
    void target(uint32_t width, uint32_t lines, uint32_t aspectNumerator, uint32_t aspectDenominator, bool scale);
    // The next picture as planar 4:2:2 and, when asked at opening, its alpha
    // or grey plane. False at the end.
    bool next(uint8_t* planar, uint8_t* plane);

private:
    struct State;
    std::unique_ptr<State> state;
};

// Whether the file has a sound stream to take.
bool mediaHasSound(const std::shared_ptr<MediaSource>& source);
// No stream of the file is taken besides those taken so far.
void mediaSettle(const std::shared_ptr<MediaSource>& source);

class MediaSound {
public:
    // Opens the sound stream `stream` (-1: the first) of `path`, converted
    // to the rate and channels of `clip`.
    MediaSound(const std::string& path, std::unique_ptr<InputStream> opened, int32_t stream, const ClipSound& clip);
    // The sound of the file the pictures come from, read beside them.
    MediaSound(std::shared_ptr<MediaSource> source, int32_t stream, const ClipSound& clip);
    ~MediaSound();
    MediaSound(const MediaSound&) = delete;
    MediaSound& operator=(const MediaSound&) = delete;

    const std::string& name() const;
    // What was done to make it the clip's sound ("" when nothing).
    std::string conversion() const;
    // Up to `samples` samples, a 32-bit value of each channel; fewer only at the end.
    size_t read(int32_t* values, size_t samples);

private:
    struct State;
    std::unique_ptr<State> state;
};

enum class MediaKey { None, Alpha, Stream };

struct MediaExport {
    std::string path;    // where the bytes go; "-" standard output
    std::string shown;   // the name messages use
    std::string format;  // FFmpeg's name of the container; "" from the name's extension
    std::string videoCodec, audioCodec, codecOptions;
    MediaKey key = MediaKey::None;
    bool sound = false;
    bool sound16 = false;
    ClipSound clipSound;  // the rate and channels of the samples handed to frame()
    uint32_t width = 0, lines = 0;
    uint32_t rateNumerator = 0, rateDenominator = 0;
    uint32_t aspectNumerator = 1, aspectDenominator = 1;
    char fieldOrder = 'p';  // 't' field 1 on top, 'b' field 2 on top, 'p' progressive
};

// The container that `format` names, or else the extension of `path`: true
// when FFmpeg has a muxer for it.
bool mediaContainerKnown(const std::string& path, const std::string& format);

class MediaWriter {
public:
    // Chooses the container and the encoders and opens them; writes nothing
    // before the first frame's header. Throws ToolError (exit 2 for a
    // container or codec that cannot be had).
    explicit MediaWriter(const MediaExport& settings);
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // What was chosen, for a note: "rawvideo (uyvy422), pcm_s32le".
    std::string chosen() const;
    // One frame: woven planar 4:2:2, its key plane (null without), and its
    // `count` samples (two 32-bit values each).
    void frame(const uint8_t* planar, const uint8_t* key, const int32_t* samples, uint32_t count);
    // Drains the encoders and ends the container.
    void finish();

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace oxmtool

#endif
