// The kit's header, palette and data reads: each goes to the reader of the
// format's row in the table, over the one record and the one held copy of
// the file's bytes that the header read set up.
#include <cstring>
#include <new>

#include "base/last_error.h"
#include "imagekit/kit_bytes.h"
#include "imagekit/kit_formats.h"
#include "imagekit/kit_picture.h"
#include "image_kit.h"
#include "base/still_limits.h"

namespace oxm {
namespace kit {

struct DecodeState {
    DecodeState(int32_t format, OxmHandle file) : format(format), file(file) {}
    const int32_t format;
    KitBytes file;
    KitPicture picture;
};

void DecodeStateRelease::operator()(DecodeState* state) const { delete state; }

namespace {

constexpr int32_t kFailed = 1;

// The state of `image` when its header was read for `format` from `file`.
DecodeState* stateOf(ImageDescriptor* image, int32_t format) {
    if (image == nullptr || !image->state || image->state->format != format) return nullptr;
    return image->state.get();
}

bool depthIsKnown(uint32_t bits) { return isKitDepth(bits); }

}  // namespace

int32_t readHeader(const char*, OxmHandle file, int32_t format, ImageDescriptor* image, const char*) {
    const FormatEntry* row = formatEntry(format);
    if (image == nullptr || file == OXM_NO_HANDLE || row == nullptr) return kFailed;
    image->state.reset();
    if (row->header == nullptr) {
        noteCause("%s: the format is recognised by its name but not decoded", row->name);
        return kFailed;
    }
    std::unique_ptr<DecodeState, DecodeStateRelease> state(new (std::nothrow) DecodeState(format, file));
    if (!state) return kFailed;
    KitPicture& picture = state->picture;
    bool read = false;
    try {
        read = row->header(state->file, &picture);
    } catch (const std::bad_alloc&) {
        noteCause("%s: out of memory reading the header", row->name);
    }
    if (!read) return kFailed;
    // Every reader keeps to these; a slip here would size buffers wrongly.
    if (!stillSizeIsSane(picture.width, picture.height) || !depthIsKnown(picture.bitsPerPixel)) {
        noteCause("%s: the reader described a picture the kit cannot hand over", row->name);
        return kFailed;
    }
    image->width = static_cast<int32_t>(picture.width);
    image->height = static_cast<int32_t>(picture.height);
    image->bitsPerPixel = static_cast<int32_t>(picture.bitsPerPixel);
    image->state = std::move(state);
    return kOk;
}

int32_t readPalette(OxmHandle, int32_t format, ImageDescriptor* image, Rgb palette[kPaletteEntries]) {
    DecodeState* state = stateOf(image, format);
    const FormatEntry* row = formatEntry(format);
    if (palette == nullptr || state == nullptr || row == nullptr || row->palette == nullptr) return kFailed;
    try {
        return row->palette(state->file, &state->picture, palette) ? kOk : kFailed;
    } catch (const std::bad_alloc&) {
        noteCause("%s: out of memory reading the palette", row->name);
        return kFailed;
    }
}

int32_t readData(OxmHandle, int32_t format, ImageDescriptor* image, uint8_t* data, uint64_t bytes) {
    DecodeState* state = stateOf(image, format);
    const FormatEntry* row = formatEntry(format);
    if (data == nullptr || state == nullptr || row == nullptr || row->pixels == nullptr ||
        !fitsBuffer(state->picture, bytes, row->name)) {
        return kFailed;
    }
    try {
        return row->pixels(state->file, &state->picture, data, bytes) ? kOk : kFailed;
    } catch (const std::bad_alloc&) {
        noteCause("%s: out of memory reading the pixels", row->name);
        return kFailed;
    }
}

}  // namespace kit
}  // namespace oxm
