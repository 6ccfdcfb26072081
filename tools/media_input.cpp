/*
 * Wraps FFmpeg demuxing and decoding. MediaSource opens one container by file name or, for "-",
 * through a custom AVIO reader over an InputStream. StreamDecoder claims one stream with take and
 * pulls that stream's packets through nextPacket. Packets read while serving one stream are parked
 * in per-stream queues, and settle drops the queues of streams nobody took and stops filling them.
 * Decoders hold the source by shared_ptr, so the container stays open while any decoder remains.
 */
#include "media_input.h"

#include "tool_error.h"

namespace oxmtool {

namespace {

// Size of the read buffer FFmpeg uses for standard input; the AVIO context owns it once created.
constexpr int kPipeBufferBytes = 1 << 16;

// FFmpeg's read callback: a zero-byte read must be reported as AVERROR_EOF to end the input. A
// ToolError becomes EIO because an exception must not unwind through C code.
int readPipe(void* opaque, uint8_t* buffer, int size) {
    try {
        const size_t got = static_cast<InputStream*>(opaque)->read(buffer, static_cast<size_t>(size));
        return got == 0 ? AVERROR_EOF : static_cast<int>(got);
    } catch (const ToolError&) {
        return AVERROR(EIO);  // nothing crosses FFmpeg's frames as an exception
    }
}

}  // namespace

std::string mediaReason(int code) {
    // Zero-initialised, so the text stays terminated even if av_strerror writes nothing.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

FrameHandle newFrame() {
    FrameHandle f(av_frame_alloc());
    if (!f) throw std::bad_alloc();
    return f;
}

PacketHandle newPacket() {
    PacketHandle p(av_packet_alloc());
    if (!p) throw std::bad_alloc();
    return p;
}

MediaSource::MediaSource(const std::string& path, std::unique_ptr<InputStream> opened)
    : shown(path == "-" ? "standard input" : path) {
    av_log_set_level(AV_LOG_ERROR);
    format = avformat_alloc_context();
    if (format == nullptr) throw std::bad_alloc();
    std::string url = "file:" + path;  // a name is a name, never a protocol
    if (path == "-") {
        // Reuses the stream the caller already opened when one is given; otherwise it opens
        // standard input itself.
        pipe = opened ? std::move(opened) : std::unique_ptr<InputStream>(new InputStream(path));
        uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kPipeBufferBytes));
        io = buffer != nullptr ? avio_alloc_context(buffer, kPipeBufferBytes, 0, pipe.get(), readPipe, nullptr, nullptr)
                               : nullptr;
        // Nothing else frees these if the constructor throws now, so the buffer and format context
        // are released by hand.
        if (io == nullptr) {
            av_free(buffer);
            avformat_free_context(format);
            throw std::bad_alloc();
        }
        format->pb = io;
        // An empty URL together with a preset pb makes avformat_open_input read through the custom
        // context.
        url.clear();
    }
    const int open = avformat_open_input(&format, url.c_str(), nullptr, nullptr);  // frees `format` on failure
    if (open < 0) {
        // Nulled so release closes only the AVIO context and does not touch the freed format.
        format = nullptr;
        release();
        throw ToolError(shown + ": cannot be read as a picture or sound file: " + mediaReason(open), kExitUsage);
    }
    const int found = avformat_find_stream_info(format, nullptr);
    if (found < 0) {
        release();
        throw ToolError(shown + ": its streams cannot be told: " + mediaReason(found), kExitUsage);
    }
}

MediaSource::~MediaSource() { release(); }

// A constructor that throws runs no destructor: it releases what it opened.
void MediaSource::release() {
    // Closing the input leaves a caller-supplied pb alone, so io and its buffer are freed
    // separately after it.
    if (format != nullptr) avformat_close_input(&format);
    if (io != nullptr) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

// With `wanted` 3 in a file of 2 streams, it throws "has no stream 3 (it has 2)".
AVStream* MediaSource::take(AVMediaType type, int32_t wanted) {
    const char* kind = type == AVMEDIA_TYPE_VIDEO ? "picture" : "sound";
    AVStream* found = nullptr;
    if (wanted >= 0) {
        if (static_cast<unsigned>(wanted) >= format->nb_streams) {
            throw ToolError(shown + ": has no stream " + std::to_string(wanted) + " (it has " +
                                std::to_string(format->nb_streams) + ")",
                            kExitUsage);
        }
        found = format->streams[wanted];
        if (found->codecpar->codec_type != type) {
            throw ToolError(shown + ": stream " + std::to_string(wanted) + " is no " + kind + " stream", kExitUsage);
        }
    } else {
        // The automatic choice skips attached pictures such as cover art, which are marked as
        // video streams.
        for (unsigned i = 0; i < format->nb_streams && found == nullptr; ++i) {
            const AVStream* s = format->streams[i];
            if (s->codecpar->codec_type == type && (s->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
                found = format->streams[i];
            }
        }
        if (found == nullptr) throw ToolError(shown + ": has no " + kind + " stream", kExitUsage);
    }
    // Marking the stream is what makes settle and nextPacket keep its packets.
    taken[found->index] = true;
    return found;
}

void MediaSource::settle() {
    settled = true;
    for (auto it = queued.begin(); it != queued.end();) {
        // Keeps the queues of taken streams and erases the rest; after this, packets of untaken
        // streams are no longer queued.
        it = taken.count(it->first) != 0 ? std::next(it) : queued.erase(it);
    }
}

bool MediaSource::nextPacket(int stream, AVPacket* packet) {
    // std::map keeps this reference valid while other queues are inserted in the loop below.
    std::deque<PacketHandle>& mine = queued[stream];
    while (mine.empty()) {
        if (ended) return false;
        PacketHandle p = newPacket();
        const int got = av_read_frame(format, p.get());
        // `ended` is shared by all streams: once set, each stream gets only what its queue still
        // holds.
        if (got == AVERROR_EOF) {
            ended = true;
            return false;
        }
        throwIfInterrupted();
        if (got < 0) throw ToolError(shown + ": read failed: " + mediaReason(got));
        // With packets for streams 1, 1, 0 and a decoder of stream 0 asking, the two for stream 1
        // wait in its queue and the third is returned.
        if (!settled || taken.count(p->stream_index) != 0) queued[p->stream_index].push_back(std::move(p));
    }
    // Moves the payload into the caller's packet; the emptied queued packet is freed when popped.
    av_packet_move_ref(packet, mine.front().get());
    mine.pop_front();
    return true;
}

StreamDecoder::StreamDecoder(std::shared_ptr<MediaSource> from, AVMediaType type, int32_t wanted)
    : source(std::move(from)), taken(source->take(type, wanted)), packet(newPacket()), frame(newFrame()) {
    const AVCodec* decoder = avcodec_find_decoder(taken->codecpar->codec_id);
    if (decoder == nullptr) {
        throw ToolError(source->name() + ": stream " + std::to_string(taken->index) + " (" +
                            avcodec_get_name(taken->codecpar->codec_id) + ") has no decoder in this FFmpeg",
                        kExitUsage);
    }
    context.reset(avcodec_alloc_context3(decoder));
    if (!context) throw std::bad_alloc();
    int r = avcodec_parameters_to_context(context.get(), taken->codecpar);
    if (r >= 0) {
        // Tells the decoder the units of the packets' timestamps.
        context->pkt_timebase = taken->time_base;
        r = avcodec_open2(context.get(), decoder, nullptr);
    }
    if (r < 0) throw ToolError(source->name() + ": cannot open the " + decoder->name + " decoder: " + mediaReason(r));
}

// Takes any frame that is ready; on EAGAIN feeds one packet. When packets run out it sends one
// null packet so buffered frames drain, and after that reports null.
AVFrame* StreamDecoder::next() {
    for (;;) {
        const int got = avcodec_receive_frame(context.get(), frame.get());
        if (got == 0) return frame.get();
        if (got == AVERROR_EOF) return nullptr;
        if (got != AVERROR(EAGAIN)) throw ToolError(source->name() + ": cannot decode: " + mediaReason(got));
        int sent;
        if (source->nextPacket(taken->index, packet.get())) {
            sent = avcodec_send_packet(context.get(), packet.get());
            // The decoder keeps its own reference, so the packet is emptied for the next read.
            av_packet_unref(packet.get());
        } else if (!flushed) {
            flushed = true;
            sent = avcodec_send_packet(context.get(), nullptr);
        } else {
            return nullptr;
        }
        // AVERROR_EOF from sending means the decoder is already draining; the next receive then
        // reports the end.
        if (sent < 0 && sent != AVERROR_EOF) throw ToolError(source->name() + ": cannot decode: " + mediaReason(sent));
    }
}

}  // namespace oxmtool
