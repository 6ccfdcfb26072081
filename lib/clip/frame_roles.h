// Why a role of a frame transfer did not move, in the words every frame
// call uses.
#ifndef OXMLIB2_CLIP_FRAME_ROLES_H
#define OXMLIB2_CLIP_FRAME_ROLES_H

#include <cstdint>

#include "clip/clip_failure.h"
#include "clip/clip_share.h"

namespace oxm {

// Records why role r (video field 1, key field 1, video field 2, key field
// 2, audio) of `frame` moved nothing or not all: the clip lacks the stream
// (bytes 0), or the transfer failed or came up short.
void recordRoleFailure(const char* call, const ClipShare* share, uint32_t frame, int r, Transfer direction,
                       bool seamFailed, uint32_t moved, uint32_t bytes);

}  // namespace oxm

#endif
