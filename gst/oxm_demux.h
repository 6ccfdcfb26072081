// oxmdemux: plays a clip from the bytes of any source that can be pulled
// from (filesrc, or typefind in decodebin and playbin).
#ifndef OXM_GST_OXM_DEMUX_H
#define OXM_GST_OXM_DEMUX_H

#include <gst/gst.h>

GType gst_oxm_demux_get_type();

#endif
