// The kit's reader of one picture: each read goes to the reader of the
// format's row in the table, over the one record and the one held copy of
// the source's bytes that the header read set up, and reports what the
// reader returned as the read's result.
#include <cstring>
#include <new>

#include "base/failure.h"
#include "base/still_limits.h"
#include "image_kit.h"
#include "imagekit/kit_bytes.h"
#include "imagekit/kit_formats.h"
#include "imagekit/kit_picture.h"
#include "imagekit/kit_report.h"

namespace oxm {
namespace kit {

struct ImageReader::State {
    State(Format format, Source& source) : format(format), file(source) {}
    const Format format;
    KitBytes file;
    KitPicture picture;
};

namespace {

// The result of a read: what the reader returned, or a reason of the kit's
// own where a refusal named no cause.
Failure settle(const Failure& read, const char* format, const char* what) {
    if (namesNoCause(read)) return makeFailure(OXMLIB_ERROR_DAMAGED, 0, "%s: the %s cannot be read", format, what);
    return read;
}

}  // namespace

ImageReader::ImageReader() = default;
ImageReader::~ImageReader() = default;

Failure ImageReader::readHeader(Source& source, Format format) {
    state.reset();
    pictureWidth = pictureHeight = pictureBits = 0;
    const FormatEntry* row = formatEntry(format);
    if (row == nullptr || row->header == nullptr) {
        return makeFailure(OXMLIB_ERROR_UNSUPPORTED, 0, "%s is not read by the imaging kit", formatName(format));
    }
    std::unique_ptr<State> fresh(new (std::nothrow) State(format, source));
    if (!fresh) return makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "%s: no memory to read the header", row->name);
    Failure read;
    try {
        read = row->header(fresh->file, &fresh->picture);
    } catch (const std::bad_alloc&) {
        read = makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "%s: out of memory reading the header", row->name);
    }
    if (!read.ok()) return settle(read, row->name, "header");
    const KitPicture& picture = fresh->picture;
    // Every reader keeps to these; a slip here would size buffers wrongly.
    if (!stillSizeIsSane(picture.width, picture.height) || !isKitDepth(picture.bitsPerPixel)) {
        return makeFailure(OXMLIB_ERROR_DAMAGED, 0, "%s: the reader described a picture the kit cannot hand over",
                       row->name);
    }
    pictureWidth = picture.width;
    pictureHeight = picture.height;
    pictureBits = picture.bitsPerPixel;
    state = std::move(fresh);
    return Failure{};
}

Failure ImageReader::readPalette(Rgb palette[kPaletteEntries]) {
    const FormatEntry* row = state ? formatEntry(state->format) : nullptr;
    if (row == nullptr || palette == nullptr) {
        return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "the palette is asked for before a header was read");
    }
    if (pictureBits >= 24) return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "%s: a picture of colours has no palette", row->name);
    Failure read;
    try {
        read = row->palette(state->file, &state->picture, palette);
    } catch (const std::bad_alloc&) {
        read = makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "%s: out of memory reading the palette", row->name);
    }
    return settle(read, row->name, "palette");
}

Failure ImageReader::readData(uint8_t* data, uint64_t bytes) {
    const FormatEntry* row = state ? formatEntry(state->format) : nullptr;
    if (row == nullptr || data == nullptr) {
        return makeFailure(OXMLIB_ERROR_ARGUMENT, 0, "the pixels are asked for before a header was read");
    }
    Failure read = fitsBuffer(state->picture, bytes, row->name);
    try {
        if (read.ok()) read = row->pixels(state->file, &state->picture, data, bytes);
    } catch (const std::bad_alloc&) {
        read = makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "%s: out of memory reading the pixels", row->name);
    }
    return settle(read, row->name, "pixels");
}

}  // namespace kit
}  // namespace oxm
