// Load and unload. One static object does both, so the order holds however
// the library arrives: linked with the program or loaded and unloaded at run
// time. Its constructor runs when the library is loaded, its destructor when
// it is unloaded.
#include "flat/library_state.h"

#include <new>

#include "flat/buffer_pool.h"
#include "flat/open_file_cache.h"

namespace oxm {
namespace {

// Constant-initialised, so a call that arrives before the load or after the
// unload finds null and fails instead of touching a lock that is not there.
BufferPool* pool = nullptr;
OpenFileCache* cache = nullptr;

struct LibraryLifetime {
    LibraryLifetime() {
        pool = new (std::nothrow) BufferPool;
        cache = createCache();
    }
    ~LibraryLifetime() {
        destroyCache(cache);
        cache = nullptr;
        delete pool;
        pool = nullptr;
    }
    LibraryLifetime(const LibraryLifetime&) = delete;
    LibraryLifetime& operator=(const LibraryLifetime&) = delete;
};

LibraryLifetime lifetime;

}  // namespace

BufferPool* libraryPool() { return pool; }
OpenFileCache* libraryCache() { return cache; }

}  // namespace oxm
