// The part oxmsrc and oxmdemux share: a streaming task that reads a clip's
// frames in order and pushes woven pictures, keys and sound on their own
// pads with times on the clip's frame and sound cadence; seeking in time or
// frames (flushing or not, accurate or to a frame's start, segments);
// duration, position and conversion queries. A subclass says where frames
// come from (open_reader) and when the task runs.
#ifndef OXM_GST_CLIP_PLAYER_H
#define OXM_GST_CLIP_PLAYER_H

#include <gst/gst.h>

namespace oxmgst {
class FrameReader;
struct PlayerState;
}  // namespace oxmgst

struct GstOxmPlayer {
    GstElement element;
    oxmgst::PlayerState* state;
};

struct GstOxmPlayerClass {
    GstElementClass parent_class;
    // Called on the streaming task before the first frame. Returns null after
    // posting an element error (or with upstream's flow in *flow).
    oxmgst::FrameReader* (*open_reader)(GstOxmPlayer* self, GstFlowReturn* flow);
};

#define GST_TYPE_OXM_PLAYER (gst_oxm_player_get_type())
#define GST_OXM_PLAYER(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), GST_TYPE_OXM_PLAYER, GstOxmPlayer))
#define GST_OXM_PLAYER_GET_CLASS(obj) (G_TYPE_INSTANCE_GET_CLASS((obj), GST_TYPE_OXM_PLAYER, GstOxmPlayerClass))
GType gst_oxm_player_get_type();

// Starts the streaming task from the first frame, and stops it (waiting for
// it), dropping the pads and what frames came from.
void gst_oxm_player_start(GstOxmPlayer* self);
void gst_oxm_player_stop(GstOxmPlayer* self);

// The sometimes pads both players expose, for their class_init.
void gst_oxm_player_add_pad_templates(GstElementClass* klass);

#endif
