/*
 * Lays out the role chunks of one frame in a single block and hands that block to Python as NumPy
 * arrays. layOutFrame gives each present role an offset, FrameBlock carries that layout with the
 * block, and makeFrame moves the block into a capsule that every array it makes shares. The arrays
 * go into the Frame class from frameType, or into a plain tuple before one is bound.
 */
#include "frame_record.h"

#include <pybind11/numpy.h>

#include <utility>
#include <vector>

#include "base/checked_size.h"
#include "library_error.h"

namespace py = pybind11;

namespace oxmpy {

FrameLayout layOutFrame(const ClipShape& shape) {
    FrameLayout layout;
    uint64_t at = 0;
    // Absent roles take no room and keep offset 0. Each present chunk is rounded up, so the next
    // one starts on a boundary: a 345600-byte chunk at 0 takes 348160 bytes, and the next chunk
    // starts there.
    for (int r = 0; r < kRoleCount; ++r) {
        if (!shape.role[r].present) continue;
        layout.offset[r] = static_cast<size_t>(at);
        // The sum is kept in 64 bits and checked, so a huge shape throws instead of wrapping into
        // a small block.
        if (!oxm::checkedAdd(at, roundToAlignment(shape.role[r].chunkSize), &at)) {
            throw std::length_error("a frame does not fit this machine's address space");
        }
    }
    layout.total = roundToAlignment(at);
    return layout;
}

py::object makeFrame(FrameBlock&& frame, const ClipShape& shape, bool raw, std::shared_ptr<BlockRecycler> home) {
    unsigned char* base = frame.block.data();
    FrameLayout layout = frame.layout;
    // base, layout and samples are read before frame.block is moved into the capsule, after which
    // frame no longer holds the block.
    const uint32_t samples = frame.samples;
    py::capsule owner = toCapsule(std::move(frame.block), std::move(home));
    const py::ssize_t width = shape.width;

    auto picture = [&](int role, py::ssize_t bytesPerPixel) -> py::object {
        const RoleShape& r = shape.role[role];
        if (!r.present) return py::none();
        unsigned char* at = base + layout.offset[role];
        const py::ssize_t lines = r.lines;
        // Key pictures have one byte a pixel, so they are (lines, width). Raw video keeps each
        // line flat as (lines, 2 * width); otherwise it is (lines, width, 2).
        if (bytesPerPixel == 1) return py::array_t<uint8_t>({lines, width}, at, owner);
        if (raw) return py::array_t<uint8_t>({lines, width * bytesPerPixel}, at, owner);
        return py::array_t<uint8_t>({lines, width, bytesPerPixel}, at, owner);
    };
    py::object audio = py::none();
    if (shape.role[kAudio].present) {
        auto* at = reinterpret_cast<int32_t*>(base + layout.offset[kAudio] + kAudioHeaderBytes);
        // The frame's samples as a view of the chunk's whole room, so that a
        // later read(out=frame) of a frame with more samples has the room.
        const auto room = py::ssize_t((shape.role[kAudio].chunkSize - kAudioHeaderBytes) / kBytesPerSample);
        const py::array_t<int32_t> whole({room, py::ssize_t(2)}, at, owner);
        // The slice shows `samples` rows, but the array behind it spans `room` rows of the same
        // chunk.
        audio = whole[py::slice(0, py::ssize_t(samples), 1)];
    }
    py::handle record = frameType();
    // Before _bind, the five parts come back as a tuple in the same order as the record's fields.
    if (!record) return py::make_tuple(picture(kVideo1, kVideoBytesPerPixel), picture(kVideo2, kVideoBytesPerPixel),
                                       picture(kKey1, 1), picture(kKey2, 1), audio);
    return record(picture(kVideo1, kVideoBytesPerPixel), picture(kVideo2, kVideoBytesPerPixel),
                       picture(kKey1, 1), picture(kKey2, 1), audio);
}

}  // namespace oxmpy
