// The type finder application/x-oxm: a clip known by its content.
#ifndef OXM_GST_OXM_TYPEFIND_H
#define OXM_GST_OXM_TYPEFIND_H

#include <gst/gst.h>

gboolean gst_oxm_register_type_finder(GstPlugin* plugin);

#endif
