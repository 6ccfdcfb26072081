// Every allocation of a program linked with allocation_hooks.cpp (the
// library's included) passes through operator new forms that count it and
// can make it fail: all forms are replaced together, so that each delete
// meets its own new.
#ifndef OXMLIB2_TESTS_ALLOCATION_HOOKS_H
#define OXMLIB2_TESTS_ALLOCATION_HOOKS_H

#include <atomic>
#include <cstdint>

namespace oxmtest {

// Allocations made so far.
extern std::atomic<uint64_t> allocationsMade;
// The allocation after this many more fails (throwing forms raise
// std::bad_alloc, nothrow forms give null); -1 (the start): none fails.
extern std::atomic<int64_t> allocationsBeforeFailure;

}  // namespace oxmtest

#endif
