// The library's whole process-wide state: the buffer pool and the open-file
// cache. The pool is set up when the library is loaded, then the cache; at
// unload the cache goes first, so that clips it still holds can hand their
// buffers back, then the pool.
#ifndef OXMLIB2_FLAT_LIBRARY_STATE_H
#define OXMLIB2_FLAT_LIBRARY_STATE_H

namespace oxm {

struct BufferPool;
struct OpenFileCache;

// Null before the library is loaded, after it is unloaded, and when the
// memory for it could not be had at load.
BufferPool* libraryPool();
OpenFileCache* libraryCache();

}  // namespace oxm

#endif
