// The open-file cache, the library's process-wide state beside the buffer
// pool (base/buffer_pool.h). Both are set up when the library is loaded; at
// unload the cache goes first, so that clips it still holds can hand their
// buffers back, then the pool.
#ifndef OXMLIB2_FLAT_LIBRARY_STATE_H
#define OXMLIB2_FLAT_LIBRARY_STATE_H

namespace oxm {

struct OpenFileCache;

// Null before the library is loaded, after it is unloaded, and when the
// memory for it could not be had at load.
OpenFileCache* libraryCache();

}  // namespace oxm

#endif
