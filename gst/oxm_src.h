// oxmsrc: plays a clip file through the library, with read-ahead.
#ifndef OXM_GST_OXM_SRC_H
#define OXM_GST_OXM_SRC_H

#include <gst/gst.h>

GType gst_oxm_src_get_type();

#endif
