// oxmsink: records woven UYVY pictures, and optionally GRAY8 keys and sound,
// into a new clip file, frame by frame by their timestamps.
#ifndef OXM_GST_OXM_SINK_H
#define OXM_GST_OXM_SINK_H

#include <gst/gst.h>

GType gst_oxm_sink_get_type();

#endif
