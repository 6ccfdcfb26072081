#include "clip/clip_share.h"

namespace oxm {

ClipShare* holdShare(ClipShare* share) {
    if (share != nullptr) share->holders.fetch_add(1, std::memory_order_relaxed);
    return share;
}

void releaseShare(ClipShare* share) {
    if (share != nullptr && share->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete share;
}

}  // namespace oxm
