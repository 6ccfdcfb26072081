#include "clip/clip_failure.h"

#include "base/last_error.h"
#include "file_io.h"

namespace oxm {

Failure transferFailure(Transfer direction, const char* what, bool seamFailed, uint32_t moved, uint32_t bytes) {
    if (seamFailed || direction == Transfer::Write) {
        return systemFailure(platform::lastSystemError(), "%s: %u of %u bytes moved", what, moved, bytes);
    }
    return makeFailure(OXMLIB_ERROR_END, 0, "%s: the file ends %u bytes into these %u", what, moved, bytes);
}

void recordTransferFailure(const char* call, const char* file, const char* what, bool seamFailed, uint32_t moved,
                           uint32_t bytes) {
    recordFailure(call, file, transferFailure(Transfer::Read, what, seamFailed, moved, bytes));
}

}  // namespace oxm
