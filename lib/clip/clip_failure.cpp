#include "clip/clip_failure.h"

#include "base/last_error.h"
#include "file_io.h"

namespace oxm {

Failure transferFailure(Transfer direction, const char* what, bool seamFailed, uint32_t moved, uint32_t bytes) {
    // A write the system took only part of says why through the seam when
    // it can; with no reason given, the disk or a quota filled up.
    const platform::SystemError reason = platform::lastSystemError();
    if (seamFailed || (direction == Transfer::Write && reason != 0)) {
        return systemFailure(reason, "%s: %u of %u bytes moved", what, moved, bytes);
    }
    if (direction == Transfer::Write) {
        return makeFailure(OXMLIB_ERROR_NO_SPACE, 0, "%s: the disk took %u of these %u bytes", what, moved, bytes);
    }
    return makeFailure(OXMLIB_ERROR_END, 0, "%s: the file ends %u bytes into these %u", what, moved, bytes);
}

}  // namespace oxm
