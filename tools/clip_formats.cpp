/*
 * Maps each frame height listed in kClipFrameLines to the clip format the library gives. of()
 * builds a scratch clip of that height, opens it, reads its format and caches it by the height's
 * index. The scratch file is removed on every exit. forFrame and forRate choose a cached format by
 * exact size and rate, or by a rate close enough. framesHeld writes the held sizes grouped by
 * rate. Library failures, whether returned as false or thrown as text, become ToolErrors.
 */
#include "clip_formats.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "tool_error.h"
#include "tool_system.h"

namespace oxmtool {

namespace {

// This count of listed heights is also what indexOf returns for a height not in the list.
constexpr size_t kHeights = sizeof kClipFrameLines / sizeof kClipFrameLines[0];

size_t indexOf(uint32_t frameLines) {
    for (size_t i = 0; i < kHeights; ++i) {
        if (kClipFrameLines[i] == frameLines) return i;
    }
    return kHeights;
}

// Removes the built clip however reading it ends.
struct ScratchClip {
    std::string path;
    // The destructor runs on every exit from of(), throws included, so the built file never stays
    // behind.
    ~ScratchClip() { removeFile(path); }
};

}  // namespace

// Rates are compared by cross-multiplying in 64 bits, so 60000/2002 equals 30000/1001 exactly. A
// zero anywhere gives false. With roundedOff, a relative difference of 1e-4 is allowed: 2997/100
// against 30000/1001 (29.97003) differs by 0.00003, within 0.003, so it matches.
bool rateIs(const OxmClipFormat& format, uint32_t numerator, uint32_t denominator, bool roundedOff) {
    if (numerator == 0 || denominator == 0 || format.rateNum == 0 || format.rateDen == 0) return false;
    if (uint64_t{numerator} * format.rateDen == uint64_t{denominator} * format.rateNum) return true;
    if (!roundedOff) return false;
    const double rate = double(numerator) / denominator;
    const double standard = double(format.rateNum) / format.rateDen;
    return rate >= standard * (1 - 1e-4) && rate <= standard * (1 + 1e-4);
}

// Fielded formats halve the frame's lines: a 486-line interlaced frame gives 243 lines per field.
// Only bottom-first order puts field 2 on top.
FieldPlacement placementOf(const OxmClipFormat& format) {
    FieldPlacement p;
    p.width = format.width;
    p.fielded = format.fieldOrder != OXMLIB_FIELD_ORDER_PROGRESSIVE;
    p.fieldLines = p.fielded ? format.frameLines / 2 : format.frameLines;
    p.field2OnTop = format.fieldOrder == OXMLIB_FIELD_ORDER_BOTTOM_FIRST;
    return p;
}

ClipSound soundOf(const OxmClipFormat& format) {
    ClipSound s;
    s.channels = format.audioChannels;
    s.sampleRate = format.audioSampleRate;
    s.bits = format.audioBits;
    return s;
}

// Heights outside the list throw. Each listed height is built at most once, because a success is
// cached by its index.
const OxmClipFormat& ClipFormats::of(uint32_t frameLines) {
    const size_t i = indexOf(frameLines);
    if (i == kHeights) throw ToolError(std::to_string(frameLines) + "-line frames are no clip's");
    if (have[i]) return known[i];
    ScratchClip built{scratch + "." + std::to_string(frameLines) + ".oxm"};
    const std::string what = "cannot make a " + std::to_string(frameLines) + "-line clip";
    if (!BuildOxmClip(built.path.c_str(), static_cast<int32_t>(frameLines),
                      OXMLIB_STREAMS_VIDEO | OXMLIB_STREAMS_AUDIO)) {
        throw ToolError(built.path + ": " + libraryReason(what));
    }
    OxmClipFormat format{};
    format.size = sizeof format;
    try {
        // The clip is destroyed at the end of the try block, before ScratchClip removes the file
        // it reads.
        const std::unique_ptr<OxmFile> clip(new OxmFile(built.path.c_str(), OXMLIB_OPEN_READ));
        if (!OxmFile_GetFormat(*clip, &format)) throw ToolError(built.path + ": " + libraryReason(what));
    } catch (const char* message) {
        throw ToolError(built.path + ": " + libraryReason(message));
    }
    // Caching happens only after success, so a failed height is tried again on the next call.
    known[i] = format;
    have[i] = true;
    return known[i];
}

// Every listed height is built. Formats with exactly equal rates form one group, listed tallest
// first, and groups are joined with ", or ". Two heights at 30000/1001 and one at 25/1 give "WxH
// or WxH at 30000/1001, or WxH at 25".
std::string ClipFormats::framesHeld() {
    std::vector<const OxmClipFormat*> sorted;
    for (uint32_t lines : kClipFrameLines) sorted.push_back(&of(lines));
    std::string text;
    std::vector<bool> told(sorted.size(), false);
    for (size_t i = 0; i < sorted.size(); ++i) {
        // told marks formats already placed in an earlier group.
        if (told[i]) continue;
        const OxmClipFormat& rate = *sorted[i];
        std::vector<const OxmClipFormat*> same;
        for (size_t j = i; j < sorted.size(); ++j) {
            if (!told[j] && rateIs(*sorted[j], rate.rateNum, rate.rateDen, false)) {
                same.push_back(sorted[j]);
                told[j] = true;
            }
        }
        std::sort(same.begin(), same.end(),
                  [](const OxmClipFormat* a, const OxmClipFormat* b) { return a->frameLines > b->frameLines; });
        text += text.empty() ? "" : ", or ";
        for (size_t k = 0; k < same.size(); ++k) {
            text += (k == 0 ? "" : " or ") + std::to_string(same[k]->width) + "x" + std::to_string(same[k]->frameLines);
        }
        text += " at " + std::to_string(rate.rateNum) + (rate.rateDen == 1 ? "" : "/" + std::to_string(rate.rateDen));
    }
    return text;
}

// An unlisted height returns null before of() could throw. Otherwise the width and the exact rate
// must both match.
const OxmClipFormat* ClipFormats::forFrame(uint32_t width, uint32_t height, uint32_t numerator,
                                           uint32_t denominator) {
    if (indexOf(height) == kHeights) return nullptr;
    const OxmClipFormat& f = of(height);
    return f.width == width && rateIs(f, numerator, denominator, false) ? &f : nullptr;
}

// The given height is preferred if its rate is close enough. Otherwise the first listed height
// whose rate is close wins, in list order.
const OxmClipFormat* ClipFormats::forRate(uint32_t height, uint32_t numerator, uint32_t denominator) {
    if (numerator == 0 || denominator == 0) return nullptr;
    if (indexOf(height) != kHeights && rateIs(of(height), numerator, denominator, true)) return &of(height);
    for (uint32_t lines : kClipFrameLines) {
        if (rateIs(of(lines), numerator, denominator, true)) return &of(lines);
    }
    return nullptr;
}

}  // namespace oxmtool
