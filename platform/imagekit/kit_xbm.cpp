/*
 * Reads an X bitmap from its C source text into a 1-bit picture, with white for 0 bits and black
 * for 1. The width and height defines size the picture, and the hex bytes after the first '{' fill
 * it. The file is held whole, up to a limit sized for the largest picture, and parsed as a string.
 * The same parse runs with or without pixels, so the header read also checks that the array is
 * long enough and ends right after the picture.
 */
#include "imagekit/kit_xbm.h"

#include <cstring>
#include <string>

#include "imagekit/kit_report.h"
#include "image_kit.h"
#include "base/still_limits.h"

namespace oxm {
namespace kit {
namespace {

// Six characters a byte ("0xff, ") for the largest picture, and some room
// for the text around them.
constexpr uint64_t kMaxXbmFile = uint64_t(kMaxStillSide / 8) * kMaxStillSide * 8 + 4096;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The number of "#define <name>_<suffix> <n>".
bool definedValue(const std::string& text, const char* suffix, uint32_t* value) {
    // Each "#define" is tried in turn; the first whose name ends with the suffix and is longer
    // than it decides the result.
    size_t at = 0;
    while ((at = text.find("#define", at)) != std::string::npos) {
        at += 7;
        size_t nameStart = at;
        while (nameStart < text.size() && isSpace(text[nameStart])) ++nameStart;
        size_t nameEnd = nameStart;
        while (nameEnd < text.size() && !isSpace(text[nameEnd])) ++nameEnd;
        const std::string name = text.substr(nameStart, nameEnd - nameStart);
        const size_t suffixLength = std::strlen(suffix);
        if (name.size() <= suffixLength || name.compare(name.size() - suffixLength, suffixLength, suffix) != 0) {
            continue;
        }
        size_t digit = nameEnd;
        while (digit < text.size() && isSpace(text[digit])) ++digit;
        uint64_t n = 0;
        size_t count = 0;
        // Digits stop being taken once the value passes the largest side, so the sum cannot
        // overflow.
        while (digit < text.size() && text[digit] >= '0' && text[digit] <= '9' && n <= kMaxStillSide) {
            n = n * 10 + static_cast<uint64_t>(text[digit++] - '0');
            ++count;
        }
        // A matching define with no digits, or too large a value, fails at once; later defines are
        // not tried.
        if (count == 0 || n > kMaxStillSide) return false;
        *value = static_cast<uint32_t>(n);
        return true;
    }
    return false;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The next byte of the array from `at`: "0x" and one or two hex digits.
bool nextByte(const std::string& text, size_t* at, uint8_t* byte) {
    size_t k = *at;
    while (k < text.size() && (isSpace(text[k]) || text[k] == ',')) ++k;
    // At least one character must follow "0x" for it to start a byte.
    if (k + 2 >= text.size() || text[k] != '0' || (text[k + 1] != 'x' && text[k + 1] != 'X')) return false;
    k += 2;
    int value = 0, digits = 0;
    while (k < text.size() && hexValue(text[k]) >= 0) {
        value = value * 16 + hexValue(text[k++]);
        // More than two hex digits is refused: "0x1ff" is no byte.
        if (++digits > 2) return false;
    }
    if (digits == 0) return false;
    *byte = static_cast<uint8_t>(value);
    *at = k;
    return true;
}

uint8_t reversed(uint8_t b) {
    uint8_t r = 0;
    // Bit i moves to bit 7 - i: 0x01 becomes 0x80.
    for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((b >> i) & 1u) << (7 - i)));
    return r;
}

Failure refuse(const char* why) { return damaged("XBM: %s", why); }

}  // namespace

Failure readXbm(KitBytes& file, bool withPixels, KitPicture* image) {
    const uint8_t* bytes = nullptr;
    const Failure held = file.whole(kMaxXbmFile, &bytes);
    if (!held.ok()) return reported(held, refuse("the file cannot be read whole or is too large for a bitmap"));
    // The whole held file becomes the text, so a define or array anywhere in it is found.
    const std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(file.size()));
    uint32_t width = 0, height = 0;
    if (!definedValue(text, "_width", &width) || !definedValue(text, "_height", &height)) {
        return refuse("the width or height define is missing or too large");
    }
    if (!stillSizeIsSane(width, height)) return refuse("the picture has no pixels");
    // The array starts at the first '{' anywhere in the text.
    size_t at = text.find('{');
    if (at == std::string::npos) return refuse("the bits array is missing");
    ++at;
    // Each stored line takes whole bytes: a width of 10 takes 2.
    const uint32_t sourceLine = (width + 7) / 8;
    const uint64_t kitLine = lineBytes(width, 1);
    image->width = width;
    image->height = height;
    image->bitsPerPixel = 1;
    image->palette[0] = Rgb{255, 255, 255};
    image->palette[1] = Rgb{0, 0, 0};
    image->data.clear();
    // Without pixels the data stays empty, yet the loop below still walks every byte of the array.
    if (withPixels) image->data.assign(static_cast<size_t>(kitLine * height), 0);
    for (uint32_t y = 0; y < height; ++y) {
        // The first stored line goes to the last kit line: with a height of 4, y = 0 fills row 3.
        uint8_t* line = withPixels ? image->data.data() + (height - 1 - y) * kitLine : nullptr;
        for (uint32_t i = 0; i < sourceLine; ++i) {
            uint8_t byte = 0;
            if (!nextByte(text, &at, &byte)) return refuse("the bits array is shorter than the picture");
            // X bitmaps keep the leftmost pixel in the low bit.
            if (line != nullptr) line[i] = reversed(byte);
        }
    }
    while (at < text.size() && (isSpace(text[at]) || text[at] == ',')) ++at;
    // Trailing blanks and commas are allowed, but the next character must close the array.
    return at < text.size() && text[at] == '}' ? Failure{} : refuse("the bits array does not end after the picture");
}

}  // namespace kit
}  // namespace oxm
