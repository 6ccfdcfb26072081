// The kit's table of formats and its guess of a file's format by the
// extension of its name alone.
#include <cstring>

#include "imagekit/kit_bmp.h"
#include "imagekit/kit_formats.h"
#include "imagekit/kit_gif.h"
#include "imagekit/kit_ilbm.h"
#include "imagekit/kit_netpbm.h"
#include "imagekit/kit_pcx.h"
#include "imagekit/kit_png.h"
#include "imagekit/kit_sprite.h"
#include "imagekit/kit_targa.h"
#include "imagekit/kit_tiff.h"
#include "imagekit/kit_whole_picture.h"
#include "imagekit/kit_xbm.h"
#include "image_kit.h"

namespace oxm {
namespace kit {

const FormatEntry kFormatTable[static_cast<int32_t>(KitFormat::Count)] = {
    {"Bitmap", "BMP VGA BGA RLE DIB RL4 RL8", readBmpHeader, paletteFromHeader, readBmpPixels},
    {"GIF", "GIF", readGifHeader, paletteFromHeader, readGifPixels},
    {"PCX", "PCX", wholeHeader<readPcx>, paletteFromHeader, wholePixels<readPcx>},
    {"TIFF", "TIF TIFF", readTiffHeader, paletteFromHeader, readTiffPixels},
    {"Targa", "TGA VST AFI", wholeHeader<readTarga>, paletteFromHeader, wholePixels<readTarga>},
    {"ILBM", "IFF LBM", wholeHeader<readIlbm>, paletteFromHeader, wholePixels<readIlbm>},
    {"YUV12C", "VID", nullptr, nullptr, nullptr},
    {"Greymap", "PGM", readNetpbmHeader, paletteFromHeader, readNetpbmPixels},
    {"Pixmap", "PPM", readNetpbmHeader, paletteFromHeader, readNetpbmPixels},
    {"KIPS", "KPS", nullptr, nullptr, nullptr},
    {"IAX", "IAX", nullptr, nullptr, nullptr},
    {"XBitmap", "XBM", wholeHeader<readXbm>, paletteFromHeader, wholePixels<readXbm>},
    {"Sprite", "SPR SPRITE", readSpriteHeader, paletteFromHeader, readSpritePixels},
    {"PSEG", "PSE PSEG PSEG38PP PSEG3820", nullptr, nullptr, nullptr},
    {"PNG", "PNG", readPngHeader, paletteFromHeader, readPngPixels},
};

const FormatEntry* formatEntry(int32_t format) {
    if (format < 0 || format >= static_cast<int32_t>(KitFormat::Count)) return nullptr;
    return &kFormatTable[format];
}

namespace {

constexpr int32_t kNoFormat = -1;

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isPathSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

// The text after the last dot of the file name, or null when it has none.
const char* extensionOf(const char* path) {
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at) {
        if (isPathSeparator(*at)) name = at + 1;
    }
    const char* dot = std::strrchr(name, '.');
    return dot == nullptr ? nullptr : dot + 1;
}

bool listHolds(const char* list, const char* extension, size_t length) {
    const char* at = list;
    while (*at != '\0') {
        while (isSeparator(*at)) ++at;
        const char* start = at;
        while (*at != '\0' && !isSeparator(*at)) ++at;
        const size_t tokenLength = static_cast<size_t>(at - start);
        if (tokenLength == 0 || tokenLength != length) continue;
        size_t i = 0;
        while (i < length && upper(start[i]) == upper(extension[i])) ++i;
        if (i == length) return true;
    }
    return false;
}

}  // namespace

int32_t guessType(const char* path, int32_t* format) {
    if (format != nullptr) *format = kNoFormat;
    if (path == nullptr) return 1;
    const char* extension = extensionOf(path);
    if (extension == nullptr || *extension == '\0') return 1;
    const size_t length = std::strlen(extension);
    for (int32_t i = 0; i < static_cast<int32_t>(KitFormat::Count); ++i) {
        if (listHolds(kFormatTable[i].extensions, extension, length)) {
            if (format != nullptr) *format = i;
            return kOk;
        }
    }
    return 1;
}

}  // namespace kit
}  // namespace oxm
