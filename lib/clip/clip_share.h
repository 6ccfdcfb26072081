// What a clip object and its copies hold together: the file header, the
// descriptor table and, for clips opened by name, the two file handles. The
// last holder to let go closes the handles, so copies and their sources may
// be destroyed in any order.
#ifndef OXMLIB2_CLIP_SHARE_H
#define OXMLIB2_CLIP_SHARE_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "OxmFile.h"
#include "clip/clip_format.h"

namespace oxm {

struct ClipShare {
    explicit ClipShare(bool ownsHandles) : ownsHandles(ownsHandles) {}
    ~ClipShare();
    ClipShare(const ClipShare&) = delete;
    ClipShare& operator=(const ClipShare&) = delete;

    std::atomic<uint32_t> holders{1};
    const bool ownsHandles;
    OxmHandle streamHandle = OXM_NO_HANDLE;
    OxmHandle unalignedHandle = OXM_NO_HANDLE;
    FileHeader header{};
    std::unique_ptr<StreamDescriptor[]> streamTable;
    uint32_t streamCount = 0;
};

ClipShare* holdShare(ClipShare* share);
void releaseShare(ClipShare* share);

}  // namespace oxm

#endif
