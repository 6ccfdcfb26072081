// The plugin `oxm`: oxmsrc, oxmdemux, oxmsink and the type finder.
#include <gst/gst.h>

#include "oxm_demux.h"
#include "oxm_sink.h"
#include "oxm_src.h"
#include "oxm_typefind.h"

// The && chain stops at the first failed registration, and a FALSE result makes the plugin fail to
// load. Only oxmdemux has a rank for autoplugging; oxmsrc and oxmsink are used only when named.
static gboolean plugin_init(GstPlugin* plugin) {
    return gst_element_register(plugin, "oxmsrc", GST_RANK_NONE, gst_oxm_src_get_type()) &&
           gst_element_register(plugin, "oxmdemux", GST_RANK_PRIMARY, gst_oxm_demux_get_type()) &&
           gst_element_register(plugin, "oxmsink", GST_RANK_NONE, gst_oxm_sink_get_type()) &&
           gst_oxm_register_type_finder(plugin);
}

// GST_PLUGIN_DEFINE uses PACKAGE, so it must be defined before the macro.
#define PACKAGE "oxmlib2"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, oxm, "Clip files of uncompressed SD video: play and record",
                  plugin_init, OXM_VERSION, "unknown", "OxmLib2", "OxmLib2")
