// Pictures from FFmpeg's decoders to planar 4:2:2 of a clip's size, through
// libswscale: a copy in other byte orders where the sizes agree, scaled
// with the shape kept by padding where the command allows it.
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "media.h"
#include "media_input.h"
#include "tool_error.h"

namespace oxmtool {

namespace {

// Black in limited-range 8-bit YUV: luma 16 and both chroma planes at their neutral 128. These
// fill the margins around a fitted picture.
constexpr uint8_t kBlackLuma = 0x10;
constexpr uint8_t kBlackChroma = 0x80;
constexpr int kScaleFlags = SWS_BICUBIC | SWS_ACCURATE_RND;

// Returns '?' for orders this switch does not map. The constructor replaces '?' with the order
// from the first decoded frame's interlace flags.
char fieldOrderOf(AVFieldOrder order) {
    switch (order) {
        case AV_FIELD_PROGRESSIVE: return 'p';
        // FFmpeg's own encoders write TB for top field first and BT for
        // bottom field first (the first letter is the field first in time).
        case AV_FIELD_TT:
        case AV_FIELD_TB: return 't';
        case AV_FIELD_BB:
        case AV_FIELD_BT: return 'b';
        default: return '?';
    }
}

// Where the picture goes inside the target, and how big it is there.
struct Placed {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

// The largest rectangle of the source's shape that the target holds, centred.
Placed fitted(const MediaVideoFacts& f, AVRational sourceAspect, uint32_t width, uint32_t lines,
              uint32_t aspectNumerator, uint32_t aspectDenominator) {
    // FFmpeg marks an unknown sample aspect as 0/1, and a negative one is invalid; both are
    // treated here as square pixels.
    if (sourceAspect.num <= 0 || sourceAspect.den <= 0) sourceAspect = {1, 1};
    // Shapes as width over height on the screen.
    const double source = double(f.width) * sourceAspect.num / sourceAspect.den / f.height;
    const double target = double(width) * aspectNumerator / aspectDenominator / lines;
    Placed p;
    // A source at least as wide as the target keeps the full width and loses height. A narrower
    // one keeps every line and loses width. Continuing the example, 1.333 < 1.778 gives height
    // 1080 and width 1920*1.333/1.778 + 0.5 = 1440, x = 240, y = 0.
    if (source >= target) {
        p.width = width;
        p.height = static_cast<uint32_t>(lines * target / source + 0.5);
    } else {
        p.height = lines;
        // The width is rounded down to even because the 4:2:2 output keeps one chroma sample per
        // two luma columns.
        p.width = static_cast<uint32_t>(width * source / target + 0.5) & ~1u;
    }
    // Clamping keeps the scaler from being asked for an empty picture; a width of 2 is still even.
    if (p.height == 0) p.height = 1;
    if (p.width < 2) p.width = 2;
    // x is made even as well, so the chroma offset x/2 in scale() lands on a whole pair of luma
    // columns.
    p.x = (width - p.width) / 2 & ~1u;
    p.y = (lines - p.height) / 2;
    return p;
}

}  // namespace

// Shared state of MediaPictures. The constructor fills facts and pending, target() fills width,
// lines and placed, and next() hands each decoded frame to scale(). target() must run before the
// first next(), because width, lines and placed are zero until then.
struct MediaPictures::State {
    std::shared_ptr<MediaSource> source;
    StreamDecoder decoder;
    MediaPlane plane;
    MediaVideoFacts facts;
    AVFrame* pending = nullptr;  // the first picture, decoded to learn what the stream did not tell
    uint32_t width = 0, lines = 0;
    Placed placed;
    ScaleHandle scaler;
    // Starts at -1 in the format slot so that the first picture always builds a scaler.
    int scaledFrom[3] = {-1, 0, 0};  // the format and size `scaler` was made for

    State(const std::string& path, std::unique_ptr<InputStream> opened, int32_t stream, MediaPlane plane)
        : source(std::make_shared<MediaSource>(path, std::move(opened))), decoder(source, AVMEDIA_TYPE_VIDEO, stream), plane(plane) {}

    // `planar` holds Y, then U, then V: a plane of width*lines bytes followed by two of
    // (width/2)*lines. `extra` takes the whole picture for Grey, the key for Alpha, and for other
    // planes may be null. Only the `placed` rectangle receives the picture; the rest is black or
    // zero.
    void scale(const AVFrame* in, uint8_t* planar, uint8_t* extra) {
        // Scaled pictures that change size are scaled into the same place;
        // pictures taken as they are must stay the clip's size.
        const bool resized =
            static_cast<uint32_t>(in->width) != facts.width || static_cast<uint32_t>(in->height) != facts.height;
        if (resized && facts.width == width && facts.height == lines) {
            throw ToolError(source->name() + ": the pictures change size to " + std::to_string(in->width) + "x" +
                            std::to_string(in->height) + " on the way");
        }
        const AVPixelFormat to = plane == MediaPlane::Grey    ? AV_PIX_FMT_GRAY8
                                 : plane == MediaPlane::Alpha ? AV_PIX_FMT_YUVA422P
                                                              : AV_PIX_FMT_YUV422P;
        // The output format and rectangle stay fixed once target() has run. A new scaler is
        // therefore needed only when the incoming format or size changes in mid-stream.
        if (scaledFrom[0] != in->format || scaledFrom[1] != in->width || scaledFrom[2] != in->height) {
            scaler.reset(sws_getContext(in->width, in->height, static_cast<AVPixelFormat>(in->format),
                                        static_cast<int>(placed.width), static_cast<int>(placed.height), to,
                                        kScaleFlags, nullptr, nullptr, nullptr));
            if (!scaler) {
                throw ToolError(source->name() + ": no conversion from " +
                                std::string(av_get_pix_fmt_name(static_cast<AVPixelFormat>(in->format))) +
                                " pictures");
            }
            scaledFrom[0] = in->format;
            scaledFrom[1] = in->width;
            scaledFrom[2] = in->height;
        }
        // For example, at 1920x1080, luma is 2,073,600 bytes and each chroma plane 1,036,800
        // bytes, so `planar` holds 4,147,200 bytes.
        const size_t lumaBytes = size_t{width} * lines, chromaBytes = lumaBytes / 2;
        uint8_t* planes[4] = {};
        int strides[4] = {};
        if (plane == MediaPlane::Grey) {
            // The grey picture is zeroed whole every time, because the scaler writes only inside
            // `placed`.
            std::memset(extra, 0, lumaBytes);
            planes[0] = extra + size_t{placed.y} * width + placed.x;
            strides[0] = static_cast<int>(width);
        } else {
            const bool padded = placed.width != width || placed.height != lines;
            // When the picture fills the target, sws_scale overwrites every byte, so the fill is
            // needed only when there are margins.
            if (padded) {
                std::memset(planar, kBlackLuma, lumaBytes);
                std::memset(planar + lumaBytes, kBlackChroma, 2 * chromaBytes);
                if (extra != nullptr) std::memset(extra, 0, lumaBytes);
            }
            planes[0] = planar + size_t{placed.y} * width + placed.x;
            // The chroma rows are half as wide, so both the stride and the x offset are halved;
            // the row offset y is not halved, since 4:2:2 keeps every line.
            planes[1] = planar + lumaBytes + size_t{placed.y} * (width / 2) + placed.x / 2;
            planes[2] = planes[1] + chromaBytes;
            strides[0] = static_cast<int>(width);
            strides[1] = strides[2] = static_cast<int>(width / 2);
            if (plane == MediaPlane::Alpha) {
                // With Alpha the output is YUVA422P, and its fourth plane, the key, is written
                // into `extra` at the same place as luma.
                planes[3] = extra + size_t{placed.y} * width + placed.x;
                strides[3] = static_cast<int>(width);
            }
        }
        sws_scale(scaler.get(), in->data, in->linesize, 0, in->height, planes, strides);
        // Only a picture placed at its own size gets its alpha copied exactly. A scaled one keeps
        // the alpha that sws_scale produced.
        if (plane == MediaPlane::Alpha && placed.width == static_cast<uint32_t>(in->width) &&
            placed.height == static_cast<uint32_t>(in->height)) {
            copyAlpha(in, extra);
        }
    }

    // libswscale rounds alpha on its way through a colour conversion; a
    // key taken at its own size is the alpha exactly (its top 8 bits).
    void copyAlpha(const AVFrame* in, uint8_t* key) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(in->format));
        const int shift = d->comp[3].depth > 8 ? d->comp[3].depth - 8 : 0;
        row.resize(static_cast<size_t>(in->width));
        for (int y = 0; y < in->height; ++y) {
            av_read_image_line2(row.data(), const_cast<const uint8_t**>(in->data), in->linesize, d, 0, y, 3, in->width,
                                0, 2);
            uint8_t* out = key + size_t(y) * width;
            for (int x = 0; x < in->width; ++x) out[x] = static_cast<uint8_t>(row[size_t(x)] >> shift);
        }
    }
    // Scratch line for copyAlpha. It is resized per picture and reused, so it is not allocated
    // again for each row.
    std::vector<uint16_t> row;
};

// The first picture is decoded here, because width, height, alpha and sometimes field order are
// known only from a frame. pending keeps that frame so that the first next() returns it instead of
// losing it. A stream with no pictures is a usage error.
MediaPictures::MediaPictures(const std::string& path, std::unique_ptr<InputStream> opened, int32_t stream,
                             MediaPlane plane)
    : state(new State(path, std::move(opened), stream, plane)) {
    const AVStream* s = state->decoder.stream();
    const AVCodecParameters* par = s->codecpar;
    MediaVideoFacts& f = state->facts;
    f.codec = avcodec_get_name(par->codec_id);
    // The average frame rate is preferred; r_frame_rate is used only when the average has no
    // positive numerator.
    AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
    f.fieldOrder = fieldOrderOf(par->field_order);
    state->pending = state->decoder.next();
    if (state->pending == nullptr) throw ToolError(state->source->name() + ": has no pictures", kExitUsage);
    const AVFrame* first = state->pending;
    f.width = static_cast<uint32_t>(first->width);
    f.height = static_cast<uint32_t>(first->height);
    if (f.fieldOrder == '?') f.fieldOrder = first->interlaced_frame ? (first->top_field_first ? 't' : 'b') : 'p';
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(first->format));
    f.hasAlpha = d != nullptr && (d->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    if (rate.num > 0 && rate.den > 0) {
        // The rate is reduced before it is stored, for example 60000/2002 becomes 30000/1001. A
        // rate that is zero or negative leaves facts' rate fields as they were.
        av_reduce(&rate.num, &rate.den, rate.num, rate.den, INT32_MAX);
        f.rateNumerator = static_cast<uint32_t>(rate.num);
        f.rateDenominator = static_cast<uint32_t>(rate.den);
    }
    if (plane == MediaPlane::Grey) state->source->settle();  // a key file gives its pictures alone
    // This check comes after facts are filled, so the message can name the codec and the pixel
    // format found.
    if (plane == MediaPlane::Alpha && !f.hasAlpha) {
        throw ToolError(state->source->name() + ": its " + f.codec + " pictures (" +
                            std::string(d != nullptr ? d->name : "?") + ") have no alpha to take keys from",
                        kExitUsage);
    }
}

MediaPictures::~MediaPictures() = default;

const MediaVideoFacts& MediaPictures::facts() const { return state->facts; }
const std::string& MediaPictures::name() const { return state->source->name(); }
std::shared_ptr<MediaSource> MediaPictures::source() const { return state->source; }

// Sets the output size. A source that already matches is placed whole and never scaled, whatever
// `scale` says. Otherwise scaling must be allowed, and fitted() centres the source's shape using
// the stream's sample aspect, not the frame's.
void MediaPictures::target(uint32_t width, uint32_t lines, uint32_t aspectNumerator, uint32_t aspectDenominator,
                           bool scale) {
    const MediaVideoFacts& f = state->facts;
    state->width = width;
    state->lines = lines;
    if (f.width == width && f.height == lines) {
        state->placed = {0, 0, width, lines};
        return;
    }
    if (!scale) {
        throw ToolError(name() + ": its pictures are " + std::to_string(f.width) + "x" + std::to_string(f.height) +
                            ", a clip of this rate holds " + std::to_string(width) + "x" + std::to_string(lines) +
                            " (--scale scales them)",
                        kExitUsage);
    }
    state->placed = fitted(f, state->decoder.stream()->codecpar->sample_aspect_ratio, width, lines, aspectNumerator,
                           aspectDenominator);
}

// Returns false once the decoder has nothing left. The frame is unreferenced after scale() has
// used it.
bool MediaPictures::next(uint8_t* planar, uint8_t* plane) {
    AVFrame* in = state->pending != nullptr ? state->pending : state->decoder.next();
    state->pending = nullptr;
    if (in == nullptr) return false;
    state->scale(in, planar, plane);
    av_frame_unref(in);
    return true;
}

}  // namespace oxmtool
