// The pool of page-aligned buffers behind OxmLib_Malloc and OxmLib_Free. A
// buffer handed back stays mapped and serves the next request that fits, so
// callers that ask for the same sizes over and over get the same memory back.
// Everything the pool obtained is released when the pool is destroyed.
#ifndef OXMLIB2_BASE_BUFFER_POOL_H
#define OXMLIB2_BASE_BUFFER_POOL_H

#include <cstdint>
#include <vector>

#include "sync.h"

namespace oxm {

struct BufferRecord {
    void* address;
    uint32_t size;  // as first requested; a smaller later request leaves it
    bool inUse;
};

struct BufferPool {
    BufferPool() = default;
    ~BufferPool();
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // The innermost lock of the library: taken under an entry lock, and
    // nothing else is taken while it is held.
    platform::CriticalSection lock;
    // In the order the buffers were obtained; the array moves as it grows,
    // so records are reached by index only.
    std::vector<BufferRecord> records;
};

// The first free buffer of at least `size` bytes, else a new zero-filled one;
// null when the system refuses the memory (or `size` is 0 and nothing is free).
void* poolAllocate(BufferPool& pool, uint32_t size);
// Marks the buffer at `address` free; any other address changes nothing.
void poolFree(BufferPool& pool, void* address);

// The library's one pool, made when the library is loaded and released when
// it is unloaded. libraryPool() is null before the load, after the unload,
// and when the memory for the pool could not be had at load.
BufferPool* libraryPool();

// What must go before the pool at unload because it holds pool buffers (the
// open-file cache, whose clips hand theirs back): run once, whichever of the
// two static lifetimes ends first. Null withdraws it.
void releaseBeforeLibraryPool(void (*release)());

// A buffer of the library's pool as OxmLib_Malloc hands it out, for the
// export and for the layers that hold pool buffers themselves; null with the
// failure recorded under OxmLib_Malloc's name. Giving back null, or an
// address the pool never handed out, changes nothing.
void* takeLibraryBuffer(uint32_t size);
void giveBackLibraryBuffer(void* address);

}  // namespace oxm

#endif
