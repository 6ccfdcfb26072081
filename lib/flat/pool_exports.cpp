// The pool's two exports over the library's one pool.
#include "OxmFile.h"
#include "flat/buffer_pool.h"
#include "flat/library_state.h"

void* OxmLib_Malloc(uint32_t size) {
    oxm::BufferPool* pool = oxm::libraryPool();
    return pool != nullptr ? oxm::poolAllocate(*pool, size) : nullptr;
}

void OxmLib_Free(void* address) {
    oxm::BufferPool* pool = oxm::libraryPool();
    if (pool != nullptr) oxm::poolFree(*pool, address);
}
