// Closing a clip by name. Unlike the lookup, the name must match exactly,
// letter case included.
#include "OxmFile.h"
#include "flat/library_state.h"
#include "flat/open_file_cache.h"

bool CloseOxmFile(const char* fileName) {
    if (fileName == nullptr) return true;
    oxm::OpenFileCache* cache = oxm::libraryCache();
    return cache != nullptr && oxm::closeByExactName(*cache, fileName);
}
