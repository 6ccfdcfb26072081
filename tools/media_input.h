// Demuxing and decoding through FFmpeg's libraries: a source (one container,
// opened once, also from a pipe) and a decoder for each stream taken from
// it. Packets of a wanted stream that arrive while another stream is read
// wait in that stream's queue, so pictures and sound of one pipe are read
// side by side.
#ifndef OXM_TOOL_MEDIA_INPUT_H
#define OXM_TOOL_MEDIA_INPUT_H

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "byte_stream.h"
#include "media_handles.h"

namespace oxmtool {

class MediaSource {
public:
    // Opens `path` ("-": standard input), the container told by its content.
    // Throws ToolError (exit 2) when FFmpeg cannot read it.
    MediaSource(const std::string& path, std::unique_ptr<InputStream> opened);
    ~MediaSource();
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    const std::string& name() const { return shown; }
    AVFormatContext* context() const { return format; }
    // Stream `wanted` (as ffprobe numbers them) or, for -1, the first of
    // `type`; its packets are kept from now on. Throws ToolError.
    AVStream* take(AVMediaType type, int32_t wanted);
    // The next packet of `stream` into `packet`; false at the end.
    bool nextPacket(int stream, AVPacket* packet);
    // Until the streams to take are all known, every stream's packets are
    // kept (a decoder that reads ahead for its first frame must not lose
    // the sound read on the way); from here on only the taken streams'.
    void settle();

private:
    void release();
    std::string shown;
    std::unique_ptr<InputStream> pipe;  // standard input, read through `io`
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    std::map<int, std::deque<PacketHandle>> queued;
    std::map<int, bool> taken;
    bool settled = false;
    bool ended = false;
};

class StreamDecoder {
public:
    StreamDecoder(std::shared_ptr<MediaSource> source, AVMediaType type, int32_t wanted);
    AVStream* stream() const { return taken; }
    AVCodecContext* codec() const { return context.get(); }
    const std::string& name() const { return source->name(); }
    // The next decoded frame (owned by the decoder until the next call), or
    // null at the end. Throws ToolError for data it cannot decode.
    AVFrame* next();

private:
    std::shared_ptr<MediaSource> source;
    AVStream* taken;
    CodecContextHandle context;
    PacketHandle packet;
    FrameHandle frame;
    bool flushed = false;
};

}  // namespace oxmtool

#endif
