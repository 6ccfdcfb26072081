// Sound from FFmpeg's decoders as the clip keeps it, at its rate and
// channels in 32-bit values, through libswresample, which resamples and
// remixes.
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "media.h"
#include "media_input.h"
#include "tool_error.h"
#include "wording.h"

namespace oxmtool {

// The decoder's frames go through the resampler into `ready`, as interleaved signed 32-bit values
// at the clip's rate and channel count. read() hands them out.
struct MediaSound::State {
    std::shared_ptr<MediaSource> source;
    StreamDecoder decoder;
    ResampleHandle resampler;
    std::string conversion;
    std::vector<int32_t> ready;  // converted samples not yet handed out
    // An index into `ready` counted in values, not frames; read() refills only when it reaches
    // ready.size().
    size_t readyAt = 0;
    bool drained = false;

    // This is the output channel count, the width of every frame that read() returns.
    size_t channels;

    State(std::shared_ptr<MediaSource> from, int32_t stream, const ClipSound& clip)
        : source(std::move(from)), decoder(source, AVMEDIA_TYPE_AUDIO, stream), channels(clip.channels) {
        const AVCodecContext* c = decoder.codec();
        const int rate = static_cast<int>(clip.sampleRate);
        AVChannelLayout out;
        av_channel_layout_default(&out, static_cast<int>(clip.channels));
        AVChannelLayout in;
        // A layout with unspecified order, or with no channels, is replaced by the default layout
        // for its count, or by stereo when the count is also 0.
        if (c->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || c->ch_layout.nb_channels == 0) {
            av_channel_layout_default(&in, c->ch_layout.nb_channels > 0 ? c->ch_layout.nb_channels : 2);
        } else if (av_channel_layout_copy(&in, &c->ch_layout) < 0) {
            // Copying a layout fails only when memory cannot be allocated, so the failure is
            // reported as bad_alloc.
            throw std::bad_alloc();
        }
        SwrContext* made = nullptr;
        int r = swr_alloc_set_opts2(&made, &out, AV_SAMPLE_FMT_S32, rate, &in, c->sample_fmt, c->sample_rate, 0,
                                    nullptr);
        resampler.reset(made);
        if (r >= 0) r = swr_init(resampler.get());
        if (r < 0) throw ToolError(source->name() + ": its sound cannot be converted: " + mediaReason(r));
        // Builds a description such as "resampled from 44100 Hz to 48000 Hz and remixed from …".
        // It stays empty when neither rate nor layout changes.
        if (c->sample_rate != rate) {
            conversion += "resampled from " + std::to_string(c->sample_rate) + " Hz to " + std::to_string(rate) + " Hz";
        }
        if (av_channel_layout_compare(&in, &out) != 0) {
            char described[64] = {}, wanted[64] = {};
            av_channel_layout_describe(&in, described, sizeof described);
            av_channel_layout_describe(&out, wanted, sizeof wanted);
            conversion += std::string(conversion.empty() ? "" : " and ") + "remixed from " + described + " (" +
                          counted(static_cast<uint64_t>(in.nb_channels), "channel") + ") to " + wanted;
        }
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
    }

    // Converts the next decoded frame (or, at the end, what the resampler
    // still holds) into `ready`; false when nothing is left.
    bool refill() {
        // Loops because a frame may give no output yet while the resampler holds samples back. At
        // the end of the stream a null input flushes what it holds, once.
        ready.clear();
        readyAt = 0;
        while (ready.empty()) {
            if (drained) return false;
            const AVFrame* in = decoder.next();
            const int inCount = in != nullptr ? in->nb_samples : 0;
            const int room = swr_get_out_samples(resampler.get(), inCount);
            if (room < 0) throw ToolError(source->name() + ": its sound cannot be converted");
            // Room is given for one frame beyond the resampler's estimate, matching the room + 1
            // passed to swr_convert. The buffer is then cut to what was made.
            ready.resize(size_t(room) * channels + channels);
            uint8_t* out = reinterpret_cast<uint8_t*>(ready.data());
            const int made = swr_convert(resampler.get(), &out, room + 1,
                                         in != nullptr ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                         inCount);
            if (made < 0) throw ToolError(source->name() + ": its sound cannot be converted: " + mediaReason(made));
            ready.resize(size_t(made) * channels);
            if (in == nullptr) drained = true;
        }
        return true;
    }
};

// True when the container lists any audio stream, whether or not it can be decoded.
bool mediaHasSound(const std::shared_ptr<MediaSource>& source) {
    const AVFormatContext* f = source->context();
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        if (f->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return true;
    }
    return false;
}

void mediaSettle(const std::shared_ptr<MediaSource>& source) { source->settle(); }

// This constructor owns a new source and settles it. The next one shares a source opened elsewhere
// and leaves it as it is.
MediaSound::MediaSound(const std::string& path, std::unique_ptr<InputStream> opened, int32_t stream,
                       const ClipSound& clip)
    : state(new State(std::make_shared<MediaSource>(path, std::move(opened)), stream, clip)) {
    state->source->settle();
}

MediaSound::MediaSound(std::shared_ptr<MediaSource> source, int32_t stream, const ClipSound& clip)
    : state(new State(std::move(source), stream, clip)) {}

MediaSound::~MediaSound() = default;

const std::string& MediaSound::name() const { return state->source->name(); }
std::string MediaSound::conversion() const { return state->conversion; }

// `samples` counts frames of `channels` values, so `values` must hold samples*channels. Fewer are
// returned only at the end. For example, with 2 channels, a request for 1024 and 600 frames ready,
// 600 frames are copied, then refill() supplies the rest.
size_t MediaSound::read(int32_t* values, size_t samples) {
    size_t got = 0;
    while (got < samples) {
        if (state->readyAt == state->ready.size() && !state->refill()) break;
        const size_t channels = state->channels;
        const size_t have = (state->ready.size() - state->readyAt) / channels;
        const size_t take = have < samples - got ? have : samples - got;
        std::memcpy(values + got * channels, state->ready.data() + state->readyAt, take * channels * sizeof(int32_t));
        state->readyAt += take * channels;
        got += take;
    }
    return got;
}

}  // namespace oxmtool
