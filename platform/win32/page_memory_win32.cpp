// Page memory as committed virtual memory: page-aligned (the allocation
// granularity, 64 KiB, in fact) and zero-filled by the system.
#include <windows.h>

#include "fault_injection.h"
#include "page_memory.h"

namespace oxm {
namespace platform {

void* allocatePages(uint32_t bytes) {
    if (bytes == 0 || faultFires(FaultPoint::PageAlloc)) return nullptr;
    return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void releasePages(void* address, uint32_t bytes) {
    // MEM_RELEASE frees the whole reservation and wants a size of 0.
    if (address != nullptr && bytes != 0) VirtualFree(address, 0, MEM_RELEASE);
}

}  // namespace platform
}  // namespace oxm
