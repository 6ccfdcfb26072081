// Frames and sound samples of a clip as stream time: frame n starts at
// n x rateDen / rateNum seconds, sample s at s / 48000 seconds. Rounding is
// down both ways, so a frame's start time maps back to that frame.
#ifndef OXM_GST_CLIP_TIMING_H
#define OXM_GST_CLIP_TIMING_H

#include <cstdint>

#include <gst/gst.h>

struct OxmClipFormat;

namespace oxmgst {

constexpr uint32_t kSoundRate = 48000;
constexpr uint32_t kSoundChannels = 2;
constexpr uint32_t kSampleBytes = 8;  // two signed 32-bit values

GstClockTime frameStart(const OxmClipFormat& format, uint64_t frame);
// The frame that shows at `time`: the last whose start is not after it.
uint64_t frameAt(const OxmClipFormat& format, GstClockTime time);
// The first frame whose start is not before `time`.
uint64_t frameFrom(const OxmClipFormat& format, GstClockTime time);
GstClockTime sampleTime(uint64_t sample);
uint64_t sampleAt(GstClockTime time);

}  // namespace oxmgst

#endif
