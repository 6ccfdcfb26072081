// The kit's formats in the order its guess tries them, each with the file
// name extensions that claim a file for it.
#ifndef OXMLIB2_PLATFORM_KIT_FORMATS_H
#define OXMLIB2_PLATFORM_KIT_FORMATS_H

#include <cstdint>

namespace oxm {
namespace kit {

enum class KitFormat : int32_t {
    Bitmap, Gif, Pcx, Tiff, Targa, Ilbm, Yuv12c, Greymap, Pixmap, Kips, Iax, XBitmap, Sprite, Pseg, Count
};

struct FormatEntry {
    const char* name;
    const char* extensions;  // separated by blanks, tabs or commas
};

constexpr FormatEntry kFormatTable[static_cast<int32_t>(KitFormat::Count)] = {
    {"Bitmap", "BMP VGA BGA RLE DIB RL4 RL8"},
    {"GIF", "GIF"},
    {"PCX", "PCX"},
    {"TIFF", "TIF TIFF"},
    {"Targa", "TGA VST AFI"},
    {"ILBM", "IFF LBM"},
    {"YUV12C", "VID"},
    {"Greymap", "PGM"},
    {"Pixmap", "PPM"},
    {"KIPS", "KPS"},
    {"IAX", "IAX"},
    {"XBitmap", "XBM"},
    {"Sprite", "SPR SPRITE"},
    {"PSEG", "PSE PSEG PSEG38PP PSEG3820"},
};

}  // namespace kit
}  // namespace oxm

#endif
