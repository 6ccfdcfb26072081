/*
 * Builds the fixed caps of a clip's picture, key and sound streams from its format, and reads caps
 * back to match them against a format. Picture and key caps come from one builder that differs
 * only in pixel format and whether bt601 colorimetry is set; sound caps are the sound template
 * itself. frameLinesOf sorts caps by height alone, and capsFitFormat then checks width, height and
 * rate against a chosen format.
 */
#include "clip_caps.h"

#include <initializer_list>

#include <OxmFile.h>

#include "clip_timing.h"

namespace oxmgst {

namespace {

// Every field order other than OXMLIB_FIELD_ORDER_BOTTOM_FIRST is written as top-first. Width,
// lines and ratio terms are cast to gint, as caps hold them as signed ints.
GstCaps* pictureCaps(const OxmClipFormat& format, const char* pixelFormat, bool withColorimetry) {
    GstCaps* caps = gst_caps_new_simple(
        "video/x-raw", "format", G_TYPE_STRING, pixelFormat, "width", G_TYPE_INT, static_cast<gint>(format.width),
        "height", G_TYPE_INT, static_cast<gint>(format.frameLines), "interlace-mode", G_TYPE_STRING, "interleaved",
        "field-order", G_TYPE_STRING,
        format.fieldOrder == OXMLIB_FIELD_ORDER_BOTTOM_FIRST ? "bottom-field-first" : "top-field-first",
        "pixel-aspect-ratio", GST_TYPE_FRACTION, static_cast<gint>(format.aspectNum),
        static_cast<gint>(format.aspectDen), nullptr);
    if (withColorimetry) gst_caps_set_simple(caps, "colorimetry", G_TYPE_STRING, "bt601", nullptr);
    gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, static_cast<gint>(format.rateNum),
                        static_cast<gint>(format.rateDen), nullptr);
    return caps;
}

}  // namespace

GstCaps* videoCaps(const OxmClipFormat& format) { return pictureCaps(format, "UYVY", true); }

GstCaps* keyCaps(const OxmClipFormat& format) { return pictureCaps(format, "GRAY8", false); }

GstCaps* soundCaps() { return gst_caps_from_string(OXM_SOUND_TEMPLATE_CAPS); }

// Caps that are null, empty or hold several structures give 0, as do a missing height and any
// height other than 480, 486 or 576.
uint32_t frameLinesOf(const GstCaps* caps) {
    if (!caps || gst_caps_get_size(caps) != 1) return 0;
    gint height = 0;
    if (!gst_structure_get_int(gst_caps_get_structure(caps, 0), "height", &height)) return 0;
    for (uint32_t lines : {480u, 486u, 576u}) {
        if (static_cast<gint>(lines) == height) return lines;
    }
    return 0;
}

// Null caps, anything but one structure, a missing field, or a rate term at or below zero fail.
// Field order and aspect ratio are not compared. Both products are taken in 64 bits.
bool capsFitFormat(const GstCaps* caps, const OxmClipFormat& format) {
    if (!caps || gst_caps_get_size(caps) != 1) return false;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    gint width = 0, height = 0, num = 0, den = 0;
    if (!gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height) ||
        !gst_structure_get_fraction(s, "framerate", &num, &den) || num <= 0 || den <= 0)
        return false;
    // Equal ratios whatever their terms: 60000/2002 is 30000/1001.
    return static_cast<uint32_t>(width) == format.width && static_cast<uint32_t>(height) == format.frameLines &&
           static_cast<uint64_t>(num) * format.rateDen == static_cast<uint64_t>(den) * format.rateNum;
}

}  // namespace oxmgst
