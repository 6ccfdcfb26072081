#include "clip_timing.h"

#include <OxmFile.h>

namespace oxmgst {

GstClockTime frameStart(const OxmClipFormat& format, uint64_t frame) {
    return gst_util_uint64_scale(frame, GST_SECOND * format.rateDen, format.rateNum);
}

uint64_t frameAt(const OxmClipFormat& format, GstClockTime time) {
    uint64_t frame = gst_util_uint64_scale(time, format.rateNum, GST_SECOND * format.rateDen);
    // The scale rounds down, but a frame's start itself rounds down too, so
    // the frame after may already have begun at `time`.
    while (frameStart(format, frame + 1) <= time) ++frame;
    return frame;
}

uint64_t frameFrom(const OxmClipFormat& format, GstClockTime time) {
    const uint64_t frame = frameAt(format, time);
    return frameStart(format, frame) < time ? frame + 1 : frame;
}

GstClockTime sampleTime(uint64_t sample) { return gst_util_uint64_scale(sample, GST_SECOND, kSoundRate); }

uint64_t sampleAt(GstClockTime time) { return gst_util_uint64_scale(time, kSoundRate, GST_SECOND); }

}  // namespace oxmgst
