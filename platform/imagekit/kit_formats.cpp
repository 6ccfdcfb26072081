// The kit's table of formats, and the decision of a file's format from its
// first bytes and the extension of its name.
#include <cstring>

#include "imagekit/kit_bmp.h"
#include "imagekit/kit_formats.h"
#include "imagekit/kit_gif.h"
#include "imagekit/kit_iax.h"
#include "imagekit/kit_ilbm.h"
#include "imagekit/kit_kips.h"
#include "imagekit/kit_netpbm.h"
#include "imagekit/kit_pcx.h"
#include "imagekit/kit_png.h"
#include "imagekit/kit_pseg.h"
#include "imagekit/kit_sprite.h"
#include "imagekit/kit_targa.h"
#include "imagekit/kit_tiff.h"
#include "imagekit/kit_whole_picture.h"
#include "imagekit/kit_xbm.h"
#include "imagekit/kit_yuv12c.h"
#include "image_kit.h"

namespace oxm {
namespace kit {
namespace {

// Every JPEG starts with its start-of-image marker and the first marker of
// a segment (JFIF, Exif, Adobe, a comment, a table), whatever its name.
bool startsAsJpeg(const uint8_t* head, uint32_t count) {
    // The count is tested first, so no byte past `count` is looked at; fewer than three bytes
    // never match.
    return count >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

}  // namespace

// Rows are indexed by KitFormat's values, so their order must follow the enum. The JPEG row has
// only a content check; its null header read makes ImageReader::readHeader refuse it as
// unsupported.
const FormatEntry kFormatTable[static_cast<int32_t>(KitFormat::Count)] = {
    {"Bitmap", "BMP VGA BGA RLE DIB RL4 RL8", nullptr, readBmpHeader, paletteFromHeader, readBmpPixels},
    {"GIF", "GIF", nullptr, readGifHeader, paletteFromHeader, readGifPixels},
    {"PCX", "PCX", nullptr, wholeHeader<readPcx>, paletteFromHeader, wholePixels<readPcx>},
    {"TIFF", "TIF TIFF", nullptr, readTiffHeader, paletteFromHeader, readTiffPixels},
    {"Targa", "TGA VST AFI", nullptr, wholeHeader<readTarga>, paletteFromHeader, wholePixels<readTarga>},
    {"ILBM", "IFF LBM", nullptr, wholeHeader<readIlbm>, paletteFromHeader, wholePixels<readIlbm>},
    {"YUV12C", "VID", nullptr, readYuv12cHeader, paletteFromHeader, readYuv12cPixels},
    {"Greymap", "PGM", nullptr, readNetpbmHeader, paletteFromHeader, readNetpbmPixels},
    {"Pixmap", "PPM", nullptr, readNetpbmHeader, paletteFromHeader, readNetpbmPixels},
    {"KIPS", "KPS", nullptr, readKipsHeader, readKipsPalette, readKipsPixels},
    {"IAX", "IAX", nullptr, readIaxHeader, paletteFromHeader, readIaxPixels},
    {"XBitmap", "XBM", nullptr, wholeHeader<readXbm>, paletteFromHeader, wholePixels<readXbm>},
    {"Sprite", "SPR SPRITE", nullptr, readSpriteHeader, paletteFromHeader, readSpritePixels},
    {"PSEG", "PSE PSEG PSEG38PP PSEG3820", nullptr, wholeHeader<readPseg>, paletteFromHeader, wholePixels<readPseg>},
    {"PNG", "PNG", nullptr, readPngHeader, paletteFromHeader, readPngPixels},
    {"JPEG", "", startsAsJpeg, nullptr, nullptr, nullptr},
};

// A negative number or one at or past Count gives null, which formatName turns into "none".
const FormatEntry* formatEntry(int32_t format) {
    if (format < 0 || format >= static_cast<int32_t>(KitFormat::Count)) return nullptr;
    return &kFormatTable[format];
}

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isPathSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

// Separators between tokens are skipped, each token is measured, and only a token of the
// extension's length is compared, letter by letter without case. For "tiff" against "TIF TIFF",
// "TIF" is skipped for its length and "TIFF" matches; an empty list holds nothing.
bool listHolds(const char* list, const char* extension, size_t length) {
    const char* at = list;
    while (*at != '\0') {
        while (isSeparator(*at)) ++at;
        const char* start = at;
        while (*at != '\0' && !isSeparator(*at)) ++at;
        const size_t tokenLength = static_cast<size_t>(at - start);
        // `at` has already moved past the token, so skipping still advances the loop; a zero
        // length comes only from separators at the end of the list.
        if (tokenLength == 0 || tokenLength != length) continue;
        size_t i = 0;
        while (i < length && upper(start[i]) == upper(extension[i])) ++i;
        if (i == length) return true;
    }
    return false;
}

}  // namespace

// The last path separator is found first, so a dot in a directory name is not taken:
// "dir.v2/photo" has no extension, while "a.tar.bmp" gives "bmp".
const char* extensionOf(const char* path) {
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at) {
        if (isPathSeparator(*at)) name = at + 1;
    }
    const char* dot = std::strrchr(name, '.');
    return dot == nullptr ? nullptr : dot + 1;
}

Format formatOfName(const char* path) {
    if (path == nullptr) return kNoFormat;
    const char* extension = extensionOf(path);
    // A name ending in a dot gives an empty extension, which claims no format.
    if (extension == nullptr || *extension == '\0') return kNoFormat;
    const size_t length = std::strlen(extension);
    // The first row, in table order, whose list holds the extension decides the format.
    for (int32_t i = 0; i < static_cast<int32_t>(KitFormat::Count); ++i) {
        if (listHolds(kFormatTable[i].extensions, extension, length)) return i;
    }
    return kNoFormat;
}

// Content checks are tried only when the first bytes were given; a file starting as a JPEG is
// taken as JPEG even when its name ends in ".bmp".
Format decideFormat(const char* path, const uint8_t* head, uint32_t headBytes) {
    // Content first: a format that can be told by its bytes is that format
    // under any name.
    for (int32_t i = 0; i < static_cast<int32_t>(KitFormat::Count); ++i) {
        if (kFormatTable[i].content != nullptr && head != nullptr && kFormatTable[i].content(head, headBytes)) return i;
    }
    return formatOfName(path);
}

bool isJpeg(Format format) { return format == static_cast<int32_t>(KitFormat::Jpeg); }

// Any number that names no row gives "none", so the name is always printable.
const char* formatName(Format format) {
    const FormatEntry* row = formatEntry(format);
    return row != nullptr ? row->name : "none";
}

}  // namespace kit
}  // namespace oxm
