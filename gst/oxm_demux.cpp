/*
 * Builds oxmdemux on the shared clip player. Its sink pad only activates in pull mode, on an
 * upstream that can be pulled from with seeking; activating it starts the player's streaming task
 * and deactivating stops it. On that task the player calls open_reader, which reads the clip from
 * the sink pad.
 */
#include "oxm_demux.h"

#include <string>

#include "clip_player.h"
#include "pulled_frame_reader.h"

namespace {

// The player comes first, so a demux pointer is also a player pointer.
struct GstOxmDemux {
    GstOxmPlayer player;
    GstPad* sinkPad;
};
struct GstOxmDemuxClass {
    GstOxmPlayerClass parent_class;
};

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("application/x-oxm"));

}  // namespace

#define GST_OXM_DEMUX(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), gst_oxm_demux_get_type(), GstOxmDemux))

G_DEFINE_TYPE(GstOxmDemux, gst_oxm_demux, GST_TYPE_OXM_PLAYER)

static oxmgst::FrameReader* gst_oxm_demux_open_reader(GstOxmPlayer* player, GstFlowReturn* flow) {
    GstOxmDemux* self = GST_OXM_DEMUX(player);
    std::string why;
    // When the failure came from upstream, *flow holds upstream's answer and no element error is
    // posted here; only an OK flow means the bytes themselves were no clip.
    auto reader = oxmgst::openPulledClip(self->sinkPad, &why, flow);
    if (!reader && *flow == GST_FLOW_OK)
        GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, ("%s", why.c_str()), (nullptr));
    // Ownership of the reader passes to the player; a null reader stays null.
    return reader.release();
}

// Frame records are taken whole, by position: only an upstream that can be
// pulled from serves.
static gboolean gst_oxm_demux_sink_activate(GstPad* pad, GstObject* parent) {
    // A peer that does not answer the scheduling query counts as not pullable.
    GstQuery* query = gst_query_new_scheduling();
    const gboolean answered = gst_pad_peer_query(pad, query);
    const gboolean pull =
        answered && gst_query_has_scheduling_mode_with_flags(query, GST_PAD_MODE_PULL, GST_SCHEDULING_FLAG_SEEKABLE);
    gst_query_unref(query);
    if (!pull) {
        GST_ELEMENT_ERROR(parent, STREAM, FAILED,
                          ("oxmdemux reads frame records by position and needs a source that can be pulled from."),
                          (nullptr));
        return FALSE;
    }
    // This calls the activate-mode function below, which starts the task.
    return gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, TRUE);
}

static gboolean gst_oxm_demux_sink_activate_mode(GstPad*, GstObject* parent, GstPadMode mode, gboolean active) {
    // Push mode is refused outright; pull activation starts the player and deactivation stops it,
    // waiting for the task.
    if (mode != GST_PAD_MODE_PULL) return FALSE;
    if (active)
        gst_oxm_player_start(GST_OXM_PLAYER(parent));
    else
        gst_oxm_player_stop(GST_OXM_PLAYER(parent));
    return TRUE;
}

static void gst_oxm_demux_class_init(GstOxmDemuxClass* klass) {
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_oxm_player_add_pad_templates(element);
    gst_element_class_set_static_metadata(element, "Clip demuxer", "Codec/Demuxer",
                                          "Plays a clip from its bytes: woven UYVY pictures, GRAY8 keys and 48 kHz sound",
                                          "OxmLib2");
    // Valid because the player class struct is the first member of this class struct.
    reinterpret_cast<GstOxmPlayerClass*>(klass)->open_reader = gst_oxm_demux_open_reader;
}

static void gst_oxm_demux_init(GstOxmDemux* self) {
    // The sink pad is always present, unlike the player's sometimes pads.
    self->sinkPad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_activate_function(self->sinkPad, gst_oxm_demux_sink_activate);
    gst_pad_set_activatemode_function(self->sinkPad, gst_oxm_demux_sink_activate_mode);
    gst_element_add_pad(GST_ELEMENT(self), self->sinkPad);
}
