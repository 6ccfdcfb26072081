// The kit's formats in the order its guess tries them: each row names the
// format, the file name extensions that claim a file for it, and its reader's
// header, palette and pixel reads. A format without reads is claimed by its
// extensions but not decoded: its header read fails. Adding a format is one
// row here and one reader.
#ifndef OXMLIB2_PLATFORM_KIT_FORMATS_H
#define OXMLIB2_PLATFORM_KIT_FORMATS_H

#include <cstdint>

#include "imagekit/kit_reader.h"

namespace oxm {
namespace kit {

enum class KitFormat : int32_t {
    Bitmap, Gif, Pcx, Tiff, Targa, Ilbm, Yuv12c, Greymap, Pixmap, Kips, Iax, XBitmap, Sprite, Pseg, Png, Count
};

struct FormatEntry {
    const char* name;
    const char* extensions;  // separated by blanks, tabs or commas
    HeaderRead header;
    PaletteRead palette;
    PixelRead pixels;
};

extern const FormatEntry kFormatTable[static_cast<int32_t>(KitFormat::Count)];

// The row of `format`, or null for a number that names none.
const FormatEntry* formatEntry(int32_t format);

}  // namespace kit
}  // namespace oxm

#endif
