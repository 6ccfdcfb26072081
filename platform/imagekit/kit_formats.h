// The kit's formats in the order its name guess tries them: each row names
// the format, the file name extensions that claim a file for it, where the
// format is decided by content the check of its first bytes, and its
// reader's header, palette and pixel reads. This table is the one place that
// decides a still's format, for the type probe and for both loads. Adding a
// format is one row here and one reader.
#ifndef OXMLIB2_PLATFORM_KIT_FORMATS_H
#define OXMLIB2_PLATFORM_KIT_FORMATS_H

#include <cstdint>

#include "imagekit/kit_reader.h"

namespace oxm {
namespace kit {

enum class KitFormat : int32_t {
    Bitmap, Gif, Pcx, Tiff, Targa, Ilbm, Yuv12c, Greymap, Pixmap, Kips, Iax, XBitmap, Sprite, Pseg, Png, Jpeg, Count
};

// Whether a file's first `count` bytes are those of the format.
using ContentCheck = bool (*)(const uint8_t* head, uint32_t count);

struct FormatEntry {
    const char* name;
    const char* extensions;  // separated by blanks, tabs or commas; empty for none
    ContentCheck content;    // null: the format is not decided by content
    HeaderRead header;       // null: read by the JPEG decoder, not by the kit
    PaletteRead palette;
    PixelRead pixels;
};

extern const FormatEntry kFormatTable[static_cast<int32_t>(KitFormat::Count)];

// The text after the last dot of the file name in `path`, or null when the
// name has none.
const char* extensionOf(const char* path);

// The row of `format`, or null for a number that names none.
const FormatEntry* formatEntry(int32_t format);

}  // namespace kit
}  // namespace oxm

#endif
