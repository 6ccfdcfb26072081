// Closing a clip by name. The name must match exactly, letter case included,
// on every system (Windows looks clips up without regard to case).
#include "OxmFile.h"
#include "base/failure.h"
#include "base/last_error.h"
#include "flat/library_state.h"
#include "flat/open_file_cache.h"

bool CloseOxmFile(const char* fileName) {
    if (fileName == nullptr) return true;
    oxm::OpenFileCache* cache = oxm::libraryCache();
    if (cache == nullptr) {
        oxm::recordFailure("CloseOxmFile", fileName, oxm::makeFailure(OXMLIB_ERROR_IO, 0, "the library is not loaded"));
        return false;
    }
    if (oxm::closeByExactName(*cache, fileName)) return true;
    oxm::recordFailure("CloseOxmFile", fileName,
                       oxm::makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "no clip of this name is open"));
    return false;
}
