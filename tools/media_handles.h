// One owner for each object of FFmpeg's libraries the tool makes: handles
// that free it with the library's own call when they go.
#ifndef OXM_TOOL_MEDIA_HANDLES_H
#define OXM_TOOL_MEDIA_HANDLES_H

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace oxmtool {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct ResampleFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

using CodecContextHandle = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FrameHandle = std::unique_ptr<AVFrame, FrameFree>;
using PacketHandle = std::unique_ptr<AVPacket, PacketFree>;
using ScaleHandle = std::unique_ptr<SwsContext, ScaleFree>;
using ResampleHandle = std::unique_ptr<SwrContext, ResampleFree>;

// FFmpeg's text for an error code.
std::string mediaReason(int code);

// A frame or packet, or a ToolError when there is no memory for one.
FrameHandle newFrame();
PacketHandle newPacket();

}  // namespace oxmtool

#endif
