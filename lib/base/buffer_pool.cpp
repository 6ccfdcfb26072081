#include "base/buffer_pool.h"

#include <new>

#include "base/last_error.h"
#include "page_memory.h"

namespace oxm {

BufferPool::~BufferPool() {
    for (const BufferRecord& record : records) platform::releasePages(record.address, record.size);
}

void* poolAllocate(BufferPool& pool, uint32_t size) {
    platform::LockGuard guard(pool.lock);
    // First fit: an earlier, larger buffer wins over a closer fit later on.
    for (BufferRecord& record : pool.records) {
        if (!record.inUse && record.size >= size) {
            record.inUse = true;
            return record.address;
        }
    }
    // Make room for the record before asking for pages, so that an array
    // that cannot grow leaves nothing obtained behind.
    std::vector<BufferRecord>& records = pool.records;
    if (records.size() == records.capacity()) {
        try {
            records.reserve(records.empty() ? 8 : records.size() * 2);
        } catch (...) {
            return nullptr;
        }
    }
    // A refused request leaves no record: a record without memory could
    // only ever hand out null again, even once memory is to be had.
    void* address = platform::allocatePages(size);
    if (address != nullptr) records.push_back(BufferRecord{address, size, true});
    return address;
}

void poolFree(BufferPool& pool, void* address) {
    if (address == nullptr) return;
    platform::LockGuard guard(pool.lock);
    for (BufferRecord& record : pool.records) {
        if (record.address == address) {
            record.inUse = false;
            return;
        }
    }
}

namespace {

// Constant-initialised, so a call that arrives before the load or after the
// unload finds null and fails instead of touching a lock that is not there.
BufferPool* pool = nullptr;
void (*releaseFirst)() = nullptr;

// Made and released with the library: its constructor runs when the library
// is loaded, its destructor when it is unloaded.
struct PoolLifetime {
    PoolLifetime() { pool = new (std::nothrow) BufferPool; }
    ~PoolLifetime() {
        if (releaseFirst != nullptr) {
            void (*release)() = releaseFirst;
            releaseFirst = nullptr;
            release();
        }
        delete pool;
        pool = nullptr;
    }
    PoolLifetime(const PoolLifetime&) = delete;
    PoolLifetime& operator=(const PoolLifetime&) = delete;
};

PoolLifetime lifetime;

}  // namespace

BufferPool* libraryPool() { return pool; }

void releaseBeforeLibraryPool(void (*release)()) { releaseFirst = release; }

void* takeLibraryBuffer(uint32_t size) {
    void* address = pool != nullptr ? poolAllocate(*pool, size) : nullptr;
    if (address == nullptr) {
        recordFailure("OxmLib_Malloc", nullptr,
                      makeFailure(pool == nullptr ? OXMLIB_ERROR_IO
                                  : size == 0     ? OXMLIB_ERROR_ARGUMENT
                                                  : OXMLIB_ERROR_NO_MEMORY,
                                  0,
                                  "%s (%u bytes asked)",
                                  pool == nullptr ? "the library is not loaded"
                                  : size == 0     ? "no buffer of 0 bytes is free"
                                                  : "the system gave no memory",
                                  size));
    }
    return address;
}

void giveBackLibraryBuffer(void* address) {
    if (pool != nullptr) poolFree(*pool, address);
}

}  // namespace oxm
