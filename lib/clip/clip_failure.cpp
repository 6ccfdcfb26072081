#include "clip/clip_failure.h"

#include "base/last_error.h"
#include "file_io.h"

namespace oxm {

void recordTransferFailure(const char* call, const char* file, const char* what, bool seamFailed, uint32_t moved,
                           uint32_t bytes) {
    if (seamFailed) {
        setLastFailuref(call, file, static_cast<int>(platform::lastSystemError()), "%s: %u of %u bytes moved", what,
                        moved, bytes);
    } else {
        setLastFailuref(call, file, 0, "%s: the file ends %u bytes into these %u", what, moved, bytes);
    }
}

void noteSeamFailure(const char* what) {
    char reason[256];
    platform::systemErrorText(platform::lastSystemError(), reason, sizeof reason);
    noteCause("%s: %s", what, reason);
}

}  // namespace oxm
