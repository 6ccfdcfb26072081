// OxmFile_GetLayout: where each stream of a clip sits and how many bytes a
// frame transfer moves for it. A clip answers from its roles; a still (the
// one kind of clip object that is not fielded) from its picture's size.
#include <cstring>
#include <new>

#include "OxmFile.h"
#include "base/failure.h"
#include "base/last_error.h"
#include "clip/clip_format.h"
#include "clip/clip_layout.h"
#include "clip/clip_share.h"

namespace oxm {

struct LayoutReader {
    static void fromRoles(const OxmFile& clip, OxmClipLayout& layout) {
        const OxmFile::StreamSlot* const slots[] = {&clip.videoField1, &clip.videoField2, &clip.keyField1,
                                                    &clip.keyField2, &clip.audio};
        const uint32_t lineBytes[] = {kVideoLineBytes, kVideoLineBytes, kKeyLineBytes, kKeyLineBytes, 0};
        const bool hasFile = clip.share != nullptr;
        layout.recordBytes = hasFile ? clip.share->header.frameRecordSize : 0;
        layout.dataStart = hasFile ? clip.share->header.dataStart : 0;
        for (size_t r = 0; r < static_cast<size_t>(Role::Count); ++r) {
            const OxmFile::StreamSlot& slot = *slots[r];
            if (!slot.present) continue;
            const bool isAudio = r == static_cast<size_t>(Role::Audio);
            OxmStreamLayout& stream = layout.streams[r];
            stream.present = 1;
            stream.chunkBytes = slot.chunkSize;
            stream.lines = isAudio ? 0 : slot.lines;
            stream.bytesPerLine = lineBytes[r];
            stream.offsetInRecord = uint64_t{slot.offset} - layout.dataStart;
        }
    }
};

namespace {

// A still delivers its whole picture into the video field 1 buffer (two
// bytes a pixel) and its alpha, where it has one, into the key field 1
// buffer (one byte a pixel).
void fromPicture(OxmFile& still, OxmClipLayout& layout) {
    uint32_t width = 0, height = 0;
    still.GetRAWVideoDataResolution(width, height);
    const bool alpha = still.HasAlphaChannel();
    const uint32_t perPixel[] = {2, 1};
    for (uint32_t plane = 0; plane < (alpha ? 2u : 1u); ++plane) {
        OxmStreamLayout& stream = layout.streams[plane == 0 ? static_cast<size_t>(Role::VideoField1)
                                                            : static_cast<size_t>(Role::KeyField1)];
        uint64_t lineBytes = 0, bytes = 0;
        // Still sizes are bounded far below this (base/still_limits.h).
        if (!checkedMultiply(width, perPixel[plane], &lineBytes) || !checkedMultiply(lineBytes, height, &bytes) ||
            bytes > UINT32_MAX) {
            throw std::bad_alloc();
        }
        stream.present = 1;
        stream.chunkBytes = static_cast<uint32_t>(bytes);
        stream.lines = height;
        stream.bytesPerLine = static_cast<uint32_t>(lineBytes);
    }
}

}  // namespace

Failure checkLayoutArgument(const OxmClipLayout* layout) {
    if (layout == nullptr) return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "no layout given");
    if (layout->size < sizeof(OxmClipLayout)) {
        return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "a layout of %u bytes; this library fills %u", layout->size,
                           static_cast<uint32_t>(sizeof(OxmClipLayout)));
    }
    return Failure{};
}

}  // namespace oxm

bool OxmFile_GetLayout(OxmFile& clip, OxmClipLayout* layout) {
    static constexpr const char* kCall = "OxmFile_GetLayout";
    oxm::PublicCall call(kCall);
    const oxm::Failure refused = oxm::checkLayoutArgument(layout);
    if (refused.failed()) {
        oxm::recordFailure(kCall, nullptr, refused);
        return false;
    }
    // Filled aside, so that a failure moves nothing.
    OxmClipLayout filled{};
    try {
        if (clip.IsFielded()) {
            oxm::LayoutReader::fromRoles(clip, filled);
        } else {
            oxm::fromPicture(clip, filled);
        }
    } catch (const char* message) {
        if (!call.failed()) oxm::recordFailure(kCall, nullptr, oxm::makeFailure(OXMLIB_ERROR_DAMAGED, 0, "%s", message));
        return false;
    } catch (const std::bad_alloc&) {
        oxm::recordFailure(kCall, nullptr, oxm::makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "out of memory"));
        return false;
    }
    // A caller's longer structure keeps its size and whatever follows ours.
    filled.size = layout->size;
    std::memcpy(layout, &filled, sizeof filled);
    return true;
}
