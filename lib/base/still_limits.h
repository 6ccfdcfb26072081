// How large a still may be. Pictures above this on either side are refused
// before anything is allocated for them, which also keeps every size product
// of a still (width x height x 3 at most) inside 32 bits.
#ifndef OXMLIB2_BASE_STILL_LIMITS_H
#define OXMLIB2_BASE_STILL_LIMITS_H

#include <cstdint>

namespace oxm {

constexpr uint32_t kMaxStillSide = 16384;

inline bool stillSizeIsSane(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxStillSide && height <= kMaxStillSide;
}

}  // namespace oxm

#endif
