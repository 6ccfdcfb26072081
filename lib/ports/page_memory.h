// Page memory from the system: committed, readable and writable, starting on
// a page boundary, zero-filled when new, and at a fixed address until it is
// released. The pool of lib/flat and the staging buffers of clip objects
// use it.
#ifndef OXMLIB2_PLATFORM_PAGE_MEMORY_H
#define OXMLIB2_PLATFORM_PAGE_MEMORY_H

#include <cstdint>

namespace oxm {
namespace platform {

// Null when the system refuses the memory, and for zero bytes.
void* allocatePages(uint32_t bytes);
// `bytes` is what was asked of allocatePages for this address.
void releasePages(void* address, uint32_t bytes);

}  // namespace platform
}  // namespace oxm

#endif
