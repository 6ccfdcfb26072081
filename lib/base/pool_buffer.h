// A buffer of the library's page-aligned pool with one owner: it goes back to
// the pool when its owner lets go of it.
#ifndef OXMLIB2_BASE_POOL_BUFFER_H
#define OXMLIB2_BASE_POOL_BUFFER_H

#include <cstdint>

#include "base/buffer_pool.h"

namespace oxm {

class PoolBuffer {
public:
    PoolBuffer() = default;
    ~PoolBuffer() { reset(); }
    PoolBuffer(PoolBuffer&& other) noexcept : address(other.address) { other.address = nullptr; }
    PoolBuffer& operator=(PoolBuffer&& other) noexcept {
        if (this != &other) {
            reset();
            address = other.address;
            other.address = nullptr;
        }
        return *this;
    }
    PoolBuffer(const PoolBuffer&) = delete;
    PoolBuffer& operator=(const PoolBuffer&) = delete;

    // An empty buffer when the pool cannot supply `bytes`.
    static PoolBuffer take(uint32_t bytes) {
        PoolBuffer buffer;
        buffer.address = static_cast<uint8_t*>(takeLibraryBuffer(bytes));
        return buffer;
    }

    void reset() {
        if (address != nullptr) giveBackLibraryBuffer(address);
        address = nullptr;
    }

    uint8_t* get() const { return address; }
    bool empty() const { return address == nullptr; }

private:
    uint8_t* address = nullptr;
};

}  // namespace oxm

#endif
