// OxmFile_GetLayout: where each stream of a clip sits and how many bytes a
// frame transfer moves for it. A clip answers from its roles; a still (the
// one kind of clip object that is not fielded) from its picture's size.
#include <cstring>
#include <new>

#include "OxmFile.h"
#include "base/failure.h"
#include "base/last_error.h"
#include "clip/clip_format.h"
#include "clip/clip_header.h"
#include "clip/clip_layout.h"
#include "clip/clip_share.h"
#include "clip/sized_record.h"

namespace oxm {

// A clip's layout is its table's, laid out again as the open laid it out.
struct LayoutReader {
    static void fromRoles(const OxmFile& clip, OxmClipLayout& layout) {
        if (clip.share == nullptr) return;
        const ClipShare& share = *clip.share;
        ClipLayout roles;
        if (!layOutStreams(share.header, share.streamTable.get(), share.streamCount, &roles)) return;
        describeLayout(share.header, roles, &layout);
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

Failure checkLayoutArgument(const OxmClipLayout* layout) { return checkSizedRecord(layout, "layout"); }

}  // namespace oxm

bool OxmFile_GetLayout(OxmFile& clip, OxmClipLayout* layout) {
    static constexpr const char* kCall = "OxmFile_GetLayout";
    oxm::PublicCall call(kCall);
    return oxm::fillSizedRecord(kCall, call, layout, "layout", [&](OxmClipLayout& filled) {
        if (clip.IsFielded()) {
            oxm::LayoutReader::fromRoles(clip, filled);
        } else {
            oxm::fromPicture(clip, filled);
        }
    });
}
