#include "flat/buffer_pool.h"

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

}  // namespace oxm
