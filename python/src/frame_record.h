// One frame as the module hands it to Python: the parts of a frame laid out
// in one page-aligned block (each part on its own 4096-byte boundary, so the
// library reads straight into it) and the record of NumPy views over it.
#ifndef OXMLIB2_PYTHON_FRAME_RECORD_H
#define OXMLIB2_PYTHON_FRAME_RECORD_H

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "aligned_block.h"
#include "clip_roles.h"

namespace oxmpy {

constexpr uint32_t kVideoBytesPerPixel = 2;  // UYVY: Cb Y0 Cr Y1 for two pixels
constexpr uint32_t kAudioHeaderBytes = 16;   // the chunk's "AS48" header
constexpr uint32_t kBytesPerSample = 8;      // two signed 32-bit channel values

// What a clip or a still holds per frame: the pixels of a line and, per
// role, whether it is there, its lines and the bytes the library moves for it.
struct ClipShape {
    uint32_t width = 0;
    RoleShape role[kRoleCount];
};

struct FrameLayout {
    size_t offset[kRoleCount] = {};
    size_t total = 0;
};

// Each present role's chunk at the next 4096-byte boundary.
FrameLayout layOutFrame(const ClipShape& shape);

struct FrameBlock {
    FrameBlock() = default;
    FrameBlock(const FrameLayout& layout, AlignedBlock&& block) : layout(layout), block(std::move(block)) {}
    unsigned char* part(int role) const { return block.data() + layout.offset[role]; }

    FrameLayout layout;
    AlignedBlock block;
    uint32_t samples = 0;  // audio samples of the frame
};

// The oxmlib2.Frame record over the block: field1/field2 as uint8
// (lines, width, 2), or (lines, 2 * width) when raw; key1/key2 as uint8
// (lines, width); audio as int32 (samples, 2) past the chunk's header, a
// view of all the samples the chunk has room for.
// Absent parts are None. The block goes to the arrays, and from them to
// `home` when they are gone; needs the GIL.
pybind11::object makeFrame(FrameBlock&& frame, const ClipShape& shape, bool raw,
                           std::shared_ptr<BlockRecycler> home);

}  // namespace oxmpy

#endif
