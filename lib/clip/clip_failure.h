// How the clip code records a failure for OxmLib_LastError: which call, which
// file, what it was doing, and the system's reason where the file seam had
// one.
#ifndef OXMLIB2_CLIP_FAILURE_H
#define OXMLIB2_CLIP_FAILURE_H

#include <cstdint>

namespace oxm {

// A transfer of `bytes` that moved only `moved`: `seamFailed` when the seam
// call itself failed (its reason is added), else the file ended early.
// `what` names the place, for example "frame 12, video field 1".
void recordTransferFailure(const char* call, const char* file, const char* what, bool seamFailed, uint32_t moved,
                           uint32_t bytes);

// Notes the seam's reason for a failed step, as the cause of the failure the
// caller records next.
void noteSeamFailure(const char* what);

}  // namespace oxm

#endif
