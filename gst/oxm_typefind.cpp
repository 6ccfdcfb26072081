#include "oxm_typefind.h"

#include <OxmFile.h>

namespace {

// Enough for the library's probe: a clip's magic and the header after it.
constexpr guint kProbeBytes = 24;

void findClip(GstTypeFind* find, gpointer) {
    const guint8* bytes = gst_type_find_peek(find, 0, kProbeBytes);
    if (!bytes) return;
    // Stills are left to the image type finders: only a clip is ours.
    if (OxmProbeBytes(bytes, kProbeBytes, nullptr) == OXMLIB_TYPE_CLIP)
        gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM, "application/x-oxm");
}

}  // namespace

gboolean gst_oxm_register_type_finder(GstPlugin* plugin) {
    GstCaps* caps = gst_caps_new_empty_simple("application/x-oxm");
    const gboolean done = gst_type_find_register(plugin, "application/x-oxm", GST_RANK_PRIMARY, findClip, "oxm",
                                                 caps, nullptr, nullptr);
    gst_caps_unref(caps);
    return done;
}
