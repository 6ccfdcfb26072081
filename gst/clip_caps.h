// The caps of a clip's three streams: woven UYVY pictures, woven GRAY8 keys
// and 48 kHz stereo sound, and the pad templates that list every standard.
#ifndef OXM_GST_CLIP_CAPS_H
#define OXM_GST_CLIP_CAPS_H

#include <cstdint>

#include <gst/gst.h>

struct OxmClipFormat;

namespace oxmgst {

// Template caps: every picture a clip holds, and its sound.
#define OXM_VIDEO_TEMPLATE_CAPS                                                                       \
    "video/x-raw, format=(string)UYVY, width=(int)720, height=(int)576, "                            \
    "interlace-mode=(string)interleaved, field-order=(string)top-field-first, "                       \
    "pixel-aspect-ratio=(fraction)12/11, colorimetry=(string)bt601, framerate=(fraction)25/1; "      \
    "video/x-raw, format=(string)UYVY, width=(int)720, height=(int)480, "                            \
    "interlace-mode=(string)interleaved, field-order=(string)top-field-first, "                       \
    "pixel-aspect-ratio=(fraction)10/11, colorimetry=(string)bt601, framerate=(fraction)30000/1001; " \
    "video/x-raw, format=(string)UYVY, width=(int)720, height=(int)486, "                            \
    "interlace-mode=(string)interleaved, field-order=(string)bottom-field-first, "                    \
    "pixel-aspect-ratio=(fraction)10/11, colorimetry=(string)bt601, framerate=(fraction)30000/1001"
#define OXM_KEY_TEMPLATE_CAPS                                                                      \
    "video/x-raw, format=(string)GRAY8, width=(int)720, height=(int)576, "                          \
    "interlace-mode=(string)interleaved, field-order=(string)top-field-first, "                     \
    "pixel-aspect-ratio=(fraction)12/11, framerate=(fraction)25/1; "                                \
    "video/x-raw, format=(string)GRAY8, width=(int)720, height=(int)480, "                          \
    "interlace-mode=(string)interleaved, field-order=(string)top-field-first, "                     \
    "pixel-aspect-ratio=(fraction)10/11, framerate=(fraction)30000/1001; "                          \
    "video/x-raw, format=(string)GRAY8, width=(int)720, height=(int)486, "                          \
    "interlace-mode=(string)interleaved, field-order=(string)bottom-field-first, "                  \
    "pixel-aspect-ratio=(fraction)10/11, framerate=(fraction)30000/1001"
#define OXM_SOUND_TEMPLATE_CAPS \
    "audio/x-raw, format=(string)S32LE, layout=(string)interleaved, rate=(int)48000, channels=(int)2"

GstCaps* videoCaps(const OxmClipFormat& format);
GstCaps* keyCaps(const OxmClipFormat& format);
GstCaps* soundCaps();

// Frame lines of a picture the caps describe when they are one of the
// heights a clip holds (480, 486, 576), else 0. What else a clip of that
// height is (width, rate) is the library's to say: capsFitFormat.
uint32_t frameLinesOf(const GstCaps* caps);
// True when the caps' picture is that of a clip of `format`.
bool capsFitFormat(const GstCaps* caps, const OxmClipFormat& format);

}  // namespace oxmgst

#endif
