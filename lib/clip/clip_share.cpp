#include "clip/clip_share.h"

#include "file_io.h"

namespace oxm {

ClipShare::~ClipShare() {
    if (!ownsHandles) return;
    if (streamHandle != OXM_NO_HANDLE) platform::closeFile(streamHandle);
    if (unalignedHandle != OXM_NO_HANDLE && unalignedHandle != streamHandle) platform::closeFile(unalignedHandle);
}

ClipShare* holdShare(ClipShare* share) {
    if (share != nullptr) share->holders.fetch_add(1, std::memory_order_relaxed);
    return share;
}

void releaseShare(ClipShare* share) {
    if (share != nullptr && share->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete share;
}

}  // namespace oxm
