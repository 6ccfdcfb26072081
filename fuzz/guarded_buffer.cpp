/*
 * Allocates a 4096-aligned block of the asked size plus 4096 guard bytes. The body gets one fill
 * and the guard another, and checkGuard scans the guard for any changed byte. A zero size or a
 * refused allocation leaves memory null and bytes 0, which checkGuard treats as nothing to check.
 */
#include "guarded_buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace oxmfuzz {
namespace {

constexpr size_t kGuardBytes = 4096;
constexpr uint8_t kGuardFill = 0xA5;
constexpr uint8_t kBodyFill = 0x5A;

}  // namespace

GuardedBuffer::GuardedBuffer(size_t size) {
    void* raw = nullptr;
    if (size == 0 || ::posix_memalign(&raw, 4096, size + kGuardBytes) != 0) return;
    memory = static_cast<uint8_t*>(raw);
    bytes = size;
    std::memset(memory, kBodyFill, bytes);
    // The guard starts right at memory + bytes, so even a one-byte overrun changes a guard byte.
    std::memset(memory + bytes, kGuardFill, kGuardBytes);
}

GuardedBuffer::~GuardedBuffer() { std::free(memory); }

void GuardedBuffer::checkGuard(const char* what) const {
    if (memory == nullptr) return;
    for (size_t i = 0; i < kGuardBytes; ++i) {
        if (memory[bytes + i] != kGuardFill) {
            std::fprintf(stderr, "%s: written past its %zu bytes, at +%zu\n", what, bytes, i);
            std::abort();
        }
    }
}

}  // namespace oxmfuzz
