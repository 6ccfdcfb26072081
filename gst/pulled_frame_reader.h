// Frames of a clip from the bytes an upstream element delivers in pull
// mode: the header and each frame record are pulled whole, the fields woven
// here and the sound chunk's header parsed by the library.
#ifndef OXM_GST_PULLED_FRAME_READER_H
#define OXM_GST_PULLED_FRAME_READER_H

#include <memory>
#include <string>

#include <gst/gst.h>

#include "frame_reader.h"

namespace oxmgst {

// Null when the bytes are no clip (reason in `why`) or upstream failed
// (`flow` other than GST_FLOW_OK).
std::unique_ptr<FrameReader> openPulledClip(GstPad* sinkPad, std::string* why, GstFlowReturn* flow);

// Puts a field's `lines` rows into rows firstRow, firstRow + 2, ... of a
// woven picture.
void weaveField(const uint8_t* field, size_t lineBytes, uint32_t lines, uint8_t* picture, size_t stride,
                uint32_t firstRow);

}  // namespace oxmgst

#endif
