// Read-ahead by file name: the cached clip's own setting, kept until the
// clip leaves the cache.
#include "OxmFile.h"
#include "base/last_error.h"
#include "flat/flat_call.h"

bool SetOxmReadAhead(const char* fileName, uint32_t frames) {
    return oxm::onEntry("SetOxmReadAhead", fileName, false,
                        [&](oxm::OpenFileEntry& entry) { return OxmFile_SetReadAhead(*entry.clip, frames); });
}
