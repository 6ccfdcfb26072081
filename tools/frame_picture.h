// One frame of a source as the planar picture a YUV4MPEG2 frame holds: the
// one place where `export` and `check --md5` turn fields into frame bytes,
// so that the MD5s of `check` are those of the exported frames.
#ifndef OXM_TOOL_FRAME_PICTURE_H
#define OXM_TOOL_FRAME_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "clip_source.h"

namespace oxmtool {

// The woven planar 4:2:2 video frame of `buffers` (both fields, or a still's picture).
void wovenVideo(const SourceInfo& info, const FrameBuffers& buffers, std::vector<uint8_t>& planar);
// The woven key frame, one byte per pixel.
void wovenKey(const SourceInfo& info, const FrameBuffers& buffers, std::vector<uint8_t>& mono);
// One field alone as a planar 4:2:2 picture.
void fieldVideo(const SourceInfo& info, const uint8_t* field, std::vector<uint8_t>& planar);

// The header lines FFmpeg's framemd5 prints before the frames of the
// YUV4MPEG2 export of `info` (time base, dimensions, pixel aspect).
std::string frameMd5Header(const SourceInfo& info);

// The framemd5 line of one frame: "0,  N,  N,  1,  SIZE, MD5".
std::string frameMd5Line(uint64_t frame, const std::vector<uint8_t>& picture);

}  // namespace oxmtool

#endif
