// The failures of whole-chunk and sample transfers: the system's, with its
// code and reason, or a file that ended early.
#ifndef OXMLIB2_CLIP_CLIP_FAILURE_H
#define OXMLIB2_CLIP_CLIP_FAILURE_H

#include <cstdint>

#include "base/failure.h"

namespace oxm {

enum class Transfer { Read, Write };

// A transfer of `bytes` that moved only `moved`: `seamFailed` when the seam
// call itself failed (its class and reason come from the system's code);
// else a read that the end of the file cut short (OXMLIB_ERROR_END), or a
// write the disk took only part of (the seam's reason, a full disk). `what`
// names the place, for example "frame 12, video field 1".
Failure transferFailure(Transfer direction, const char* what, bool seamFailed, uint32_t moved, uint32_t bytes);


}  // namespace oxm

#endif
