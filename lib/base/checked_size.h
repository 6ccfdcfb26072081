// Checked arithmetic for every sum and product that sizes a read, a write or
// an allocation: false on overflow, the result untouched.
#ifndef OXMLIB2_BASE_CHECKED_SIZE_H
#define OXMLIB2_BASE_CHECKED_SIZE_H

#include <cstdint>

namespace oxm {

inline bool checkedMultiply(uint64_t a, uint64_t b, uint64_t* out) {
    if (a != 0 && b > UINT64_MAX / a) return false;
    *out = a * b;
    return true;
}

inline bool checkedAdd(uint64_t a, uint64_t b, uint64_t* out) {
    if (b > UINT64_MAX - a) return false;
    *out = a + b;
    return true;
}

}  // namespace oxm

#endif
