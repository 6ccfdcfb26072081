// OxmFile_GetFormat: the frame, rate, aspect and sound of a clip or still as
// a player asks for them, from the clip object's own answers.
#include "clip/playback_format.h"

#include "base/last_error.h"
#include "clip/clip_format.h"
#include "clip/sized_record.h"

namespace oxm {

namespace {

struct Standard {
    uint32_t fieldLines;
    OXMLIB_FIELD_ORDER order;
    uint32_t aspectNum, aspectDen;  // of a 4:3 picture
};

constexpr Standard kStandards[] = {
    {kLines625, OXMLIB_FIELD_ORDER_TOP_FIRST, 12, 11},
    {kLines525, OXMLIB_FIELD_ORDER_TOP_FIRST, 10, 11},
    {kLines525Full, OXMLIB_FIELD_ORDER_BOTTOM_FIRST, 10, 11},
};

const Standard* standardOf(uint32_t fieldLines) {
    for (const Standard& s : kStandards) {
        if (s.fieldLines == fieldLines) return &s;
    }
    return nullptr;
}

// A clip tells its standard by its fields' lines; one without pictures, by
// its rate (its sound chunks').
const Standard& standardOfClip(uint32_t fieldLines, bool is625) {
    if (const Standard* s = standardOf(fieldLines)) return *s;
    return *standardOf(is625 ? kLines625 : kLines525);
}

void describeClip(OxmFile& clip, OxmClipFormat& f) {
    uint32_t width = 0, fieldLines = 0;
    clip.GetRAWVideoDataResolution(width, fieldLines);
    const bool is625 = clip.GetFramesPerSecond() == kRate625;
    const Standard& s = standardOfClip(fieldLines, is625);
    if (clip.HasVideoChannel()) {
        f.width = width;
        f.frameLines = fieldLines * 2;
    }
    f.fieldOrder = s.order;
    f.rateNum = is625 ? 25 : 30000;
    f.rateDen = is625 ? 1 : 1001;
    f.aspectNum = s.aspectNum;
    f.aspectDen = s.aspectDen;
    f.hasKey = clip.HasAlphaChannel() ? 1 : 0;
    if (clip.HasAudioChannel()) {
        f.audioChannels = 2;
        f.audioSampleRate = kSampleRate;
        f.audioBits = 32;
    }
    f.frames = clip.GetNoFrames();
    f.samples = clip.GetNoSamples();
}

// A still is one progressive frame of square pixels with no sound.
void describeStill(OxmFile& still, OxmClipFormat& f) {
    uint32_t width = 0, height = 0;
    still.GetRAWVideoDataResolution(width, height);
    f.width = width;
    f.frameLines = height;
    f.fieldOrder = OXMLIB_FIELD_ORDER_PROGRESSIVE;
    f.rateNum = f.rateDen = 1;
    f.aspectNum = f.aspectDen = 1;
    f.hasKey = still.HasAlphaChannel() ? 1 : 0;
    f.frames = 1;
}

}  // namespace

OXMLIB_FIELD_ORDER fieldOrderOfLines(uint32_t fieldLines) {
    const Standard* s = standardOf(fieldLines);
    return s != nullptr ? s->order : OXMLIB_FIELD_ORDER_TOP_FIRST;
}

Failure checkFormatArgument(const OxmClipFormat* format) { return checkSizedRecord(format, "format"); }

}  // namespace oxm

bool OxmFile_GetFormat(OxmFile& clip, OxmClipFormat* format) {
    static constexpr const char* kCall = "OxmFile_GetFormat";
    oxm::PublicCall call(kCall);
    return oxm::fillSizedRecord(kCall, call, format, "format", [&](OxmClipFormat& filled) {
        if (clip.IsFielded()) {
            oxm::describeClip(clip, filled);
        } else {
            oxm::describeStill(clip, filled);
        }
    });
}
