// Page memory as private anonymous mappings: page-aligned and zero-filled by
// the system.
#include "page_memory.h"

#include <sys/mman.h>

#include "fault_injection.h"

namespace oxm {
namespace platform {

void* allocatePages(uint32_t bytes) {
    if (bytes == 0 || faultFires(FaultPoint::PageAlloc)) return nullptr;
    void* address = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return address == MAP_FAILED ? nullptr : address;
}

void releasePages(void* address, uint32_t bytes) {
    if (address != nullptr && bytes != 0) ::munmap(address, bytes);
}

}  // namespace platform
}  // namespace oxm
