// Encoding and muxing through FFmpeg's libraries: the container the name or
// -f names, uncompressed UYVY and PCM where it carries them, any encoder by
// name, the picture's geometry and colour flagged on the streams.
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "media.h"
#include "media_handles.h"
#include "tool_error.h"

namespace oxmtool {

namespace {

// Lets unique_ptr free the sample FIFO with the library's own call.
struct AudioFifoFree {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct DictionaryFree {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

// An explicit -f name wins; otherwise the extension of the path chooses the container. Null when
// neither names one FFmpeg knows.
const AVOutputFormat* containerFor(const std::string& path, const std::string& format) {
    if (!format.empty()) return av_guess_format(format.c_str(), nullptr, nullptr);
    return av_guess_format(nullptr, path.c_str(), nullptr);
}

bool carries(const AVOutputFormat* container, AVCodecID codec) {
    // The query answers 1 only when the muxer is known to store the codec; 0 and a negative
    // "cannot tell" both count as no.
    return avformat_query_codec(container, codec, FF_COMPLIANCE_NORMAL) == 1;
}

const AVCodec* encoderNamed(const std::string& name, AVMediaType type) {
    const AVCodec* c = avcodec_find_encoder_by_name(name.c_str());
    // Rejects an unknown name and also one of the wrong kind, such as a sound encoder given to
    // -c:v.
    if (c == nullptr || c->type != type) {
        throw ToolError("no " + std::string(type == AVMEDIA_TYPE_VIDEO ? "video" : "sound") + " encoder is named '" +
                            name + "' in this FFmpeg (ffmpeg -encoders lists them)",
                        kExitUsage);
    }
    return c;
}

bool hasAlpha(AVPixelFormat f) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
    // True when the format's descriptor flags an alpha plane.
    return d != nullptr && (d->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

// The encoder's format nearest to `from` (any, when it lists none).
AVPixelFormat pixelFormatFor(const AVCodec* codec, AVPixelFormat from) {
    if (codec->pix_fmts == nullptr) return from;
    // Passing has_alpha makes the chooser count a lost alpha plane as a loss, so an alpha source
    // prefers formats that keep it.
    return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, from, hasAlpha(from) ? 1 : 0, nullptr);
}

}  // namespace

// Reports that this build can import and export containers through FFmpeg.
bool mediaAvailable() { return true; }

bool mediaContainerKnown(const std::string& path, const std::string& format) {
    // Uses the same lookup as MediaWriter, so a name accepted here resolves to the same container
    // there.
    return containerFor(path, format) != nullptr;
}

// All encoding state behind MediaWriter: one output context, up to three streams (pictures, an
// optional separate key, optional sound), a sample-format converter and a FIFO that regroups sound
// into the encoder's frame size.
struct MediaWriter::State {
    MediaExport settings;
    const AVOutputFormat* container = nullptr;
    AVFormatContext* output = nullptr;
    struct Coded {
        CodecContextHandle codec;
        AVStream* stream = nullptr;
        AVPixelFormat from = AV_PIX_FMT_NONE;  // what the frames hand in
        ScaleHandle scaler;
        int64_t next = 0;  // pts of the next frame, in the codec's time base
    };
    Coded video, key, sound;
    ResampleHandle resampler;
    std::unique_ptr<AVAudioFifo, AudioFifoFree> fifo;
    std::vector<uint8_t> converted;
    PacketHandle packet = newPacket();
    bool headerWritten = false;
    bool finished = false;

    // Closes the file only for muxers that use one; no trailer is written here, only finish writes
    // it.
    ~State() {
        if (output != nullptr) {
            if ((container->flags & AVFMT_NOFILE) == 0) avio_closep(&output->pb);
            avformat_free_context(output);
        }
    }

    [[noreturn]] void fail(const std::string& what, int code) const {
        // No exit code is passed, unlike the usage errors thrown elsewhere in this file.
        throw ToolError(settings.shown + ": " + what + ": " + mediaReason(code));
    }

    void colourAndGeometry(AVCodecContext* c) const {
        const MediaExport& s = settings;
        c->width = static_cast<int>(s.width);
        c->height = static_cast<int>(s.lines);
        // Time base and frame rate are reciprocals: a rate of 30000/1001 gives a time base of
        // 1001/30000, so pts counts frames.
        c->time_base = AVRational{static_cast<int>(s.rateDenominator), static_cast<int>(s.rateNumerator)};
        c->framerate = AVRational{static_cast<int>(s.rateNumerator), static_cast<int>(s.rateDenominator)};
        c->sample_aspect_ratio = AVRational{static_cast<int>(s.aspectNumerator), static_cast<int>(s.aspectDenominator)};
        // 't' and 'b' give top- or bottom-field-first; any other value gives progressive, while
        // the interlaced coding flags are set for every value but 'p'.
        c->field_order = s.fieldOrder == 't' ? AV_FIELD_TT : s.fieldOrder == 'b' ? AV_FIELD_BB : AV_FIELD_PROGRESSIVE;
        if (s.fieldOrder != 'p') c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
        // 576 lines choose the BT.470BG matrix and primaries, any other count SMPTE 170M; both use
        // limited range and the 170M transfer.
        const bool line625 = s.lines == 576;
        c->color_range = AVCOL_RANGE_MPEG;
        c->colorspace = line625 ? AVCOL_SPC_BT470BG : AVCOL_SPC_SMPTE170M;
        c->color_primaries = line625 ? AVCOL_PRI_BT470BG : AVCOL_PRI_SMPTE170M;
        c->color_trc = AVCOL_TRC_SMPTE170M;
        // Muxers that want codec headers in the container get them as extradata instead of in the
        // stream.
        if ((container->flags & AVFMT_GLOBALHEADER) != 0) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }

    // Each encoder opens with its own copy of the shared options, since avcodec_open2 removes the
    // entries it consumes. Keys gone from the copy afterwards are recorded in `taken`, so the
    // constructor can reject any option no encoder used.
    void open(Coded& coded, const AVCodec* encoder, AVDictionary** options) {
        coded.stream = avformat_new_stream(output, nullptr);
        if (coded.stream == nullptr) throw std::bad_alloc();
        AVDictionary* mine = nullptr;
        av_dict_copy(&mine, *options, 0);
        int r = avcodec_open2(coded.codec.get(), encoder, &mine);
        // What this encoder took is no longer waiting for a taker.
        for (const AVDictionaryEntry* e = nullptr; (e = av_dict_get(*options, "", e, AV_DICT_IGNORE_SUFFIX));) {
            if (av_dict_get(mine, e->key, nullptr, 0) == nullptr) av_dict_set(&taken, e->key, "", 0);
        }
        av_dict_free(&mine);
        // Checked only after the copy is freed, so a failed open leaks no dictionary.
        if (r < 0) fail(std::string("cannot open the ") + encoder->name + " encoder", r);
        r = avcodec_parameters_from_context(coded.stream->codecpar, coded.codec.get());
        if (r < 0) fail("cannot describe a stream", r);
        // The stream's time base starts as the codec's; the muxer may change it when the header is
        // written, which is why write rescales each packet.
        coded.stream->time_base = coded.codec->time_base;
        coded.stream->sample_aspect_ratio = coded.codec->sample_aspect_ratio;
        coded.stream->avg_frame_rate = coded.codec->framerate;
    }

    void openPictures(Coded& coded, const AVCodec* encoder, AVPixelFormat from, AVDictionary** options) {
        coded.codec.reset(avcodec_alloc_context3(encoder));
        if (!coded.codec) throw std::bad_alloc();
        colourAndGeometry(coded.codec.get());
        coded.from = from;
        // Raw video from 4:2:2 planar is stored as packed UYVY; any other pairing gets the
        // encoder's nearest format.
        coded.codec->pix_fmt = encoder->id == AV_CODEC_ID_RAWVIDEO && from == AV_PIX_FMT_YUV422P
                                   ? AV_PIX_FMT_UYVY422
                                   : pixelFormatFor(encoder, from);
        open(coded, encoder, options);
    }

    void openSound(const AVCodec* encoder, AVDictionary** options) {
        sound.codec.reset(avcodec_alloc_context3(encoder));
        if (!sound.codec) throw std::bad_alloc();
        AVCodecContext* c = sound.codec.get();
        // The clip's own rate and channels, as the library describes them.
        const ClipSound& clip = settings.clipSound;
        c->sample_rate = static_cast<int>(clip.sampleRate);
        // A default layout for the channel count; 2 gives stereo.
        av_channel_layout_default(&c->ch_layout, static_cast<int>(clip.channels));
        // Starts from the encoder's first format and switches to signed 32-bit when the encoder
        // lists it, so the clip's samples need no conversion when possible. An encoder that lists
        // no formats gets S32.
        c->sample_fmt = encoder->sample_fmts != nullptr ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S32;
        for (const AVSampleFormat* f = encoder->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
            if (*f == AV_SAMPLE_FMT_S32) c->sample_fmt = *f;
        }
        // One sample per tick, so pts counts samples.
        c->time_base = AVRational{1, c->sample_rate};
        if ((container->flags & AVFMT_GLOBALHEADER) != 0) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        open(sound, encoder, options);
        // The converter changes only the sample format: layout and rate are the same on both
        // sides.
        if (c->sample_fmt != AV_SAMPLE_FMT_S32) {
            SwrContext* made = nullptr;
            int r = swr_alloc_set_opts2(&made, &c->ch_layout, c->sample_fmt, c->sample_rate, &c->ch_layout,
                                        AV_SAMPLE_FMT_S32, c->sample_rate, 0, nullptr);
            // Owned before swr_init, so a failed init still frees it.
            resampler.reset(made);
            if (r >= 0) r = swr_init(resampler.get());
            if (r < 0) fail("cannot convert the sound for the encoder", r);
        }
        // Room for a fifth of a second to begin with; the queue grows as it must.
        fifo.reset(av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, c->sample_rate / 5));
        if (!fifo) throw std::bad_alloc();
    }

    AVDictionary* taken = nullptr;  // names of the codec options some encoder took

    // Sends one frame, or null to flush, then writes each packet the encoder has ready. EAGAIN
    // means it wants more input and EOF that a flush is complete; packets go through the muxer's
    // interleaving in the stream's time base.
    void write(Coded& coded, const AVFrame* frame) {
        int r = avcodec_send_frame(coded.codec.get(), frame);
        if (r < 0) fail("cannot encode", r);
        for (;;) {
            r = avcodec_receive_packet(coded.codec.get(), packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            if (r < 0) fail("cannot encode", r);
            av_packet_rescale_ts(packet.get(), coded.codec->time_base, coded.stream->time_base);
            packet->stream_index = coded.stream->index;
            r = av_interleaved_write_frame(output, packet.get());
            if (r < 0) fail("write failed", r);
        }
    }

    void picture(Coded& coded, const uint8_t* const* planes, const int* strides) {
        AVCodecContext* c = coded.codec.get();
        // The scaler is built on the first picture and reused; source and target sizes are equal,
        // so it only changes the pixel format.
        if (!coded.scaler) {
            coded.scaler.reset(sws_getContext(c->width, c->height, coded.from, c->width, c->height, c->pix_fmt,
                                              SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
            if (!coded.scaler) throw ToolError(settings.shown + ": no conversion to the encoder's pixel format");
        }
        // A fresh frame each call, since the encoder may still hold a reference to the previous
        // one.
        FrameHandle out = newFrame();
        out->format = c->pix_fmt;
        out->width = c->width;
        out->height = c->height;
        if (av_frame_get_buffer(out.get(), 0) < 0) throw std::bad_alloc();
        sws_scale(coded.scaler.get(), planes, strides, 0, c->height, out->data, out->linesize);
        // pts runs 0, 1, 2 … in a time base of one frame period.
        out->pts = coded.next++;
        out->interlaced_frame = settings.fieldOrder != 'p';
        out->top_field_first = settings.fieldOrder == 't';
        out->sample_aspect_ratio = c->sample_aspect_ratio;
        out->color_range = c->color_range;
        out->colorspace = c->colorspace;
        out->color_primaries = c->color_primaries;
        out->color_trc = c->color_trc;
        // Frame fields repeat the codec's geometry and colour, so an encoder reading either sees
        // the same values.
        write(coded, out.get());
    }

    // Hands the encoder whole frames of its size from the FIFO; at the end
    // the rest too.
    void drainSound(bool end) {
        // With frame_size 1024 and 2500 samples queued, two frames of 1024 go out and 452 wait; at
        // the end those 452 go out, padded to 1024 with silence unless the encoder accepts a short
        // last frame.
        AVCodecContext* c = sound.codec.get();
        // A frame_size of 0, or a variable-size capability, means the encoder takes all that is
        // queued as one frame.
        const bool anySize = c->frame_size == 0 || (c->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
        for (;;) {
            const int have = av_audio_fifo_size(fifo.get());
            if (have == 0 || (!anySize && have < c->frame_size && !end)) return;
            const int take = anySize ? have : (have < c->frame_size ? have : c->frame_size);
            FrameHandle out = newFrame();
            out->format = c->sample_fmt;
            out->sample_rate = c->sample_rate;
            av_channel_layout_copy(&out->ch_layout, &c->ch_layout);
            // A last frame shorter than the encoder takes is filled with silence.
            const bool pad = !anySize && take < c->frame_size &&
                             (c->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) == 0;
            out->nb_samples = pad ? c->frame_size : take;
            if (av_frame_get_buffer(out.get(), 0) < 0) throw std::bad_alloc();
            if (pad) av_samples_set_silence(out->data, 0, out->nb_samples, c->ch_layout.nb_channels, c->sample_fmt);
            av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(out->data), take);
            // pts advances by the frame's length, padding included, so later frames keep their
            // place.
            out->pts = sound.next;
            sound.next += out->nb_samples;
            write(sound, out.get());
        }
    }
};

// Order matters: container, options, pictures, optional key and sound, then the check that each
// option was used, and only then the file and header. A usage error therefore leaves no output
// file behind.
MediaWriter::MediaWriter(const MediaExport& settings) : state(new State) {
    State& s = *state;
    s.settings = settings;
    // Only errors from FFmpeg reach the terminal.
    av_log_set_level(AV_LOG_ERROR);
    s.container = containerFor(settings.shown, settings.format);
    if (s.container == nullptr) {
        throw ToolError(settings.shown + ": " +
                            (settings.format.empty() ? "no container is known by this name's extension (-f names one)"
                                                     : "FFmpeg knows no container '" + settings.format + "'"),
                        kExitUsage);
    }
    int r = avformat_alloc_output_context2(&s.output, s.container, nullptr, nullptr);
    if (r < 0) s.fail("cannot make the container", r);

    // Owns the dictionary pointer so the parsed options are freed on every exit, throws included.
    std::unique_ptr<AVDictionary*, void (*)(AVDictionary**)> options(new AVDictionary*(nullptr), [](AVDictionary** d) {
        av_dict_free(d);
        delete d;
    });
    // "crf=18:preset=slow" gives two entries; a string that does not parse is a usage error.
    if (!settings.codecOptions.empty() && av_dict_parse_string(options.get(), settings.codecOptions.c_str(), "=", ":", 0) < 0) {
        throw UsageError("--codec-option wants KEY=VALUE[:KEY=VALUE...], not '" + settings.codecOptions + "'");
    }
    const AVCodec* videoEncoder;
    // An explicit -c:v wins; otherwise raw video where the container stores it, unless alpha must
    // be kept; otherwise the container's default video encoder.
    if (!settings.videoCodec.empty()) {
        videoEncoder = encoderNamed(settings.videoCodec, AVMEDIA_TYPE_VIDEO);
    } else if (carries(s.container, AV_CODEC_ID_RAWVIDEO) && settings.key != MediaKey::Alpha) {
        videoEncoder = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
    } else {
        videoEncoder = avcodec_find_encoder(s.container->video_codec);
    }
    if (videoEncoder == nullptr) {
        throw ToolError(settings.shown + ": " + s.container->name + " carries no uncompressed video and this FFmpeg "
                            "has no encoder for its own; choose one with -c:v",
                        kExitUsage);
    }
    // Frames arrive as 4:2:2 planar, with an alpha plane when the key travels as alpha.
    const AVPixelFormat from = settings.key == MediaKey::Alpha ? AV_PIX_FMT_YUVA422P : AV_PIX_FMT_YUV422P;
    s.openPictures(s.video, videoEncoder, from, options.get());
    // Checked after opening, because the encoder's pixel format is chosen only then.
    if (settings.key == MediaKey::Alpha && !hasAlpha(s.video.codec->pix_fmt)) {
        throw ToolError(settings.shown + ": the " + std::string(videoEncoder->name) +
                            " encoder keeps no alpha (prores_ks, qtrle, ffv1 and png do)",
                        kExitUsage);
    }
    // A key as its own stream is a second picture stream of 8-bit grey, with the same encoder and
    // options.
    if (settings.key == MediaKey::Stream) s.openPictures(s.key, videoEncoder, AV_PIX_FMT_GRAY8, options.get());
    if (settings.sound) {
        const AVCodec* soundEncoder = nullptr;
        if (!settings.audioCodec.empty()) {
            soundEncoder = encoderNamed(settings.audioCodec, AVMEDIA_TYPE_AUDIO);
        } else {
            // Prefers the widest PCM the container stores; sound16 allows only 16-bit. If none
            // fits, the container's default sound encoder is used.
            const AVCodecID pcm[] = {AV_CODEC_ID_PCM_S32LE, AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_S16LE};
            for (AVCodecID id : pcm) {
                if (settings.sound16 && id != AV_CODEC_ID_PCM_S16LE) continue;
                if (soundEncoder == nullptr && carries(s.container, id)) soundEncoder = avcodec_find_encoder(id);
            }
            if (soundEncoder == nullptr) soundEncoder = avcodec_find_encoder(s.container->audio_codec);
        }
        if (soundEncoder == nullptr) {
            throw ToolError(settings.shown + ": " + s.container->name + " carries no sound this FFmpeg can encode; "
                                "choose an encoder with -c:a",
                            kExitUsage);
        }
        s.openSound(soundEncoder, options.get());
    }
    // An option no encoder consumed is a usage error rather than silently ignored.
    for (const AVDictionaryEntry* e = nullptr; (e = av_dict_get(*options, "", e, AV_DICT_IGNORE_SUFFIX));) {
        if (av_dict_get(s.taken, e->key, nullptr, 0) == nullptr) {
            av_dict_free(&s.taken);
            throw UsageError(std::string("--codec-option ") + e->key + ": no encoder chosen takes it");
        }
    }
    av_dict_free(&s.taken);
    if ((s.container->flags & AVFMT_NOFILE) == 0) {
        // "-" writes to standard output through FFmpeg's pipe protocol; any other name is forced
        // to the file protocol.
        const std::string url = settings.path == "-" ? "pipe:1" : "file:" + settings.path;
        r = avio_open(&s.output->pb, url.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) s.fail("cannot open", r);
    }
    r = avformat_write_header(s.output, nullptr);
    if (r < 0) {
        // The message lists the chosen encoders, since -c:v and -c:a are the way to change them.
        throw ToolError(settings.shown + ": " + s.container->name + " does not take " + chosen() + ": " +
                            mediaReason(r) + " (-c:v and -c:a choose other encoders)",
                        kExitUsage);
    }
    s.headerWritten = true;
}

MediaWriter::~MediaWriter() = default;

std::string MediaWriter::chosen() const {
    const State& s = *state;
    // For raw video with 4:2:2 and PCM sound this gives "rawvideo (uyvy422), pcm_s32le".
    std::string text = std::string(s.video.codec->codec->name) + " (" + av_get_pix_fmt_name(s.video.codec->pix_fmt) + ")";
    if (s.key.codec) text += ", key " + std::string(s.key.codec->codec->name) + " (" + av_get_pix_fmt_name(s.key.codec->pix_fmt) + ")";
    if (s.sound.codec) {
        text += ", " + std::string(s.sound.codec->codec->name);
    }
    return text;
}

void MediaWriter::frame(const uint8_t* planar, const uint8_t* key, const int32_t* samples, uint32_t count) {
    State& s = *state;
    // Y comes first, then Cb and Cr at half width; with 720x576, Cb starts at 414720 and Cr at
    // 414720 + 207360.
    const size_t lumaBytes = size_t{s.settings.width} * s.settings.lines;
    const int width = static_cast<int>(s.settings.width);
    const uint8_t* planes[4] = {planar, planar + lumaBytes, planar + lumaBytes + lumaBytes / 2,
                                s.settings.key == MediaKey::Alpha ? key : nullptr};
    const int strides[4] = {width, width / 2, width / 2, width};
    s.picture(s.video, planes, strides);
    if (s.key.codec) {
        // The key is one 8-bit plane as wide as the picture, encoded as grey.
        const uint8_t* grey[4] = {key, nullptr, nullptr, nullptr};
        const int greyStride[4] = {width, 0, 0, 0};
        s.picture(s.key, grey, greyStride);
    }
    // Samples are interleaved signed 32-bit and `count` is per channel, which both the converter
    // and the FIFO expect.
    if (s.sound.codec && count > 0) {
        const uint8_t* in = reinterpret_cast<const uint8_t*>(samples);
        if (s.resampler) {
            // `room` is the most samples the conversion can produce from `count` inputs, and sizes
            // the reused buffer.
            const int room = swr_get_out_samples(s.resampler.get(), static_cast<int>(count));
            const int bytes = av_samples_get_buffer_size(nullptr, s.sound.codec->ch_layout.nb_channels, room,
                                                         s.sound.codec->sample_fmt, 1);
            if (room < 0 || bytes < 0) throw ToolError(s.settings.shown + ": cannot convert the sound");
            s.converted.resize(static_cast<size_t>(bytes));
            uint8_t* planesOut[8] = {};
            av_samples_fill_arrays(planesOut, nullptr, s.converted.data(), s.sound.codec->ch_layout.nb_channels, room,
                                   s.sound.codec->sample_fmt, 1);
            const int made = swr_convert(s.resampler.get(), planesOut, room, &in, static_cast<int>(count));
            if (made < 0) s.fail("cannot convert the sound", made);
            // A short write means the FIFO could not grow.
            if (av_audio_fifo_write(s.fifo.get(), reinterpret_cast<void**>(planesOut), made) < made) {
                throw std::bad_alloc();
            }
        } else if (av_audio_fifo_write(s.fifo.get(), reinterpret_cast<void**>(const_cast<uint8_t**>(&in)),
                                       static_cast<int>(count)) < static_cast<int>(count)) {
            throw std::bad_alloc();
        }
        // Encodes only whole frames now; the remainder waits for more sound or for finish.
        s.drainSound(false);
    }
}

// Runs once. It flushes each encoder, the last partial sound frame first, writes the trailer and
// closes the file; a failed close is a write error because buffered data is written then.
void MediaWriter::finish() {
    State& s = *state;
    if (s.finished) return;
    s.finished = true;
    s.write(s.video, nullptr);
    if (s.key.codec) s.write(s.key, nullptr);
    if (s.sound.codec) {
        s.drainSound(true);
        s.write(s.sound, nullptr);
    }
    int r = av_write_trailer(s.output);
    if (r < 0) s.fail("cannot end the container", r);
    if ((s.container->flags & AVFMT_NOFILE) == 0) {
        r = avio_closep(&s.output->pb);
        if (r < 0) s.fail("write failed", r);
    }
}

}  // namespace oxmtool
