/*
 * Counts allocations and fails exactly one chosen allocation: the plain and nothrow, single and
 * array forms of operator new all go through allocateOrFail, and each delete form hands the
 * pointer to free because those news allocate with malloc.
 */
#include "allocation_hooks.h"

#include <cstdlib>
#include <new>

namespace oxmtest {

std::atomic<uint64_t> allocationsMade{0};
std::atomic<int64_t> allocationsBeforeFailure{-1};

}  // namespace oxmtest

namespace {

void* allocateOrFail(size_t n) noexcept {
    oxmtest::allocationsMade.fetch_add(1, std::memory_order_relaxed);
    int64_t left = oxmtest::allocationsBeforeFailure.load();
    // The compare-exchange loop gives concurrent callers distinct counts, so only one sees 0;
    // starting from 2, the third allocation fails and the countdown rests at -1, so none fails
    // after it.
    while (left >= 0 && !oxmtest::allocationsBeforeFailure.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) return nullptr;
    // malloc(0) may return null, and operator new must not return null on success, so a zero-byte
    // request asks for one byte.
    return std::malloc(n != 0 ? n : 1);
}

}  // namespace

void* operator new(size_t n) {
    if (void* p = allocateOrFail(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocateOrFail(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocateOrFail(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
