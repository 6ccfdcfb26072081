// What a new clip of each frame height is. The tool keeps no table of
// picture standards: it builds a clip of the height and asks the library
// for its rate, field order, pixel aspect and sound, so that what import
// checks and converts to is what the library will say of the clip it makes.
#ifndef OXM_TOOL_CLIP_FORMATS_H
#define OXM_TOOL_CLIP_FORMATS_H

#include <cstdint>
#include <string>

#include "OxmFile.h"
#include "clip_sound.h"
#include "field_weave.h"

namespace oxmtool {

// The frame heights a clip holds; the first of a rate is the one pictures
// of another height are scaled to (480, not 486: today's 525-line height).
constexpr uint32_t kClipFrameLines[] = {480, 486, 576};

// True when num/den is the format's rate: the same ratio whatever its terms
// (60000/2002 is 30000/1001), or with `roundedOff` anything within 1/10000 of it
// (2997/100, as containers round it).
bool rateIs(const OxmClipFormat& format, uint32_t numerator, uint32_t denominator, bool roundedOff);

ClipSound soundOf(const OxmClipFormat& format);
// Where the fields of a clip of `format` lie in its frames (a still: one
// progressive picture).
FieldPlacement placementOf(const OxmClipFormat& format);

class ClipFormats {
public:
    // Clips are built under names that start with `scratch` (in a folder of
    // the caller's, not yet taken) and removed as soon as they are read.
    explicit ClipFormats(std::string scratch) : scratch(std::move(scratch)) {}

    // The format of a clip of `frameLines` (one of kClipFrameLines) with
    // video and sound. Throws ToolError when the library cannot make one.
    const OxmClipFormat& of(uint32_t frameLines);
    // The format of frames of width x height at exactly num/den; null when
    // no clip holds them.
    const OxmClipFormat* forFrame(uint32_t width, uint32_t height, uint32_t numerator, uint32_t denominator);
    // The format for pictures `height` lines high at about num/den: that of
    // their height, or for another height (pictures to be scaled) the first
    // of kClipFrameLines at that rate. Null when no clip has the rate.
    const OxmClipFormat* forRate(uint32_t height, uint32_t numerator, uint32_t denominator);
    // "720x486 or 720x480 at 30000/1001, or 720x576 at 25": every height's
    // frames, those of one rate together, the taller first.
    std::string framesHeld();

private:
    std::string scratch;
    OxmClipFormat known[3] = {};
    bool have[3] = {};
};

}  // namespace oxmtool

#endif
