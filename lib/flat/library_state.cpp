// Load and unload of the open-file cache. One static object does both, so
// the order holds however the library arrives: linked with the program or
// loaded and unloaded at run time. Its constructor runs when the library is
// loaded, its destructor when it is unloaded.
#include "flat/library_state.h"

#include "base/buffer_pool.h"
#include "flat/open_file_cache.h"

namespace oxm {
namespace {

// Constant-initialised, so a call that arrives before the load or after the
// unload finds null and fails instead of touching a lock that is not there.
OpenFileCache* cache = nullptr;

void releaseCache() {
    destroyCache(cache);
    cache = nullptr;
}

// The pool (base/buffer_pool) has a lifetime of its own; the cache goes
// before it whichever of the two ends first.
struct LibraryLifetime {
    LibraryLifetime() {
        cache = createCache();
        releaseBeforeLibraryPool(&releaseCache);
    }
    ~LibraryLifetime() {
        releaseBeforeLibraryPool(nullptr);
        releaseCache();
    }
    LibraryLifetime(const LibraryLifetime&) = delete;
    LibraryLifetime& operator=(const LibraryLifetime&) = delete;
};

LibraryLifetime lifetime;

}  // namespace

OpenFileCache* libraryCache() { return cache; }

}  // namespace oxm
