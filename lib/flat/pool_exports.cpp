// The pool's two exports over the library's one pool.
#include "OxmFile.h"
#include "base/last_error.h"
#include "flat/buffer_pool.h"
#include "flat/library_state.h"

void* OxmLib_Malloc(uint32_t size) {
    oxm::BufferPool* pool = oxm::libraryPool();
    void* address = pool != nullptr ? oxm::poolAllocate(*pool, size) : nullptr;
    if (address == nullptr) {
        oxm::setLastFailuref("OxmLib_Malloc", nullptr, 0, "%s (%u bytes asked)",
                             pool == nullptr ? "the library is not loaded"
                             : size == 0     ? "no buffer of 0 bytes is free"
                                             : "the system gave no memory",
                             size);
    }
    return address;
}

void OxmLib_Free(void* address) {
    oxm::BufferPool* pool = oxm::libraryPool();
    if (pool != nullptr) oxm::poolFree(*pool, address);
}
