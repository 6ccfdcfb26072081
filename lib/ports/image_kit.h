// The imaging kit the still loads call: a guess of the format from the file
// name's extension, then header, palette and pixel data read through an open
// file, each 0 on success. The stand-in lives in platform/imagekit/.
//
// The kit's layout: bits per pixel 1, 4, 8, 24 or 32 (another depth may be
// reported; it is never decoded), palette entries red, green, blue, pixel
// data bottom line first with every line padded to a multiple of 4 bytes,
// the leftmost pixel in the high bits of a byte, 24-bit pixels B, G, R and
// 32-bit pixels B, G, R, A.
#ifndef OXMLIB2_STILL_IMAGE_KIT_H
#define OXMLIB2_STILL_IMAGE_KIT_H

#include <cstdint>
#include <memory>

#include "OxmFile.h"

namespace oxm {
namespace kit {

constexpr int32_t kOk = 0;
constexpr uint32_t kPaletteEntries = 256;

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// What the kit keeps between the header read and the palette and data reads
// of one file.
struct DecodeState;
struct DecodeStateRelease {
    void operator()(DecodeState* state) const;
};

struct ImageDescriptor {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    std::unique_ptr<DecodeState, DecodeStateRelease> state;
};

// The first format, in the kit's table order, one of whose extensions equals
// the text after the last dot of the file name, letter case aside.
int32_t guessType(const char* path, int32_t* format);

// The file is one opened read-only at the system seam; the kit reads through
// it and leaves closing it to the caller.
int32_t readHeader(const char* path, OxmHandle file, int32_t format, ImageDescriptor* image, const char* options);
int32_t readPalette(OxmHandle file, int32_t format, ImageDescriptor* image, Rgb palette[kPaletteEntries]);
// `bytes` is the size of `data`; the kit writes lineBytes(width, bits) x
// height bytes and fails when they do not fit.
int32_t readData(OxmHandle file, int32_t format, ImageDescriptor* image, uint8_t* data, uint64_t bytes);

// The depths whose data the kit hands over.
inline bool isKitDepth(int64_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

// One line of pixel data, padding included.
inline uint64_t lineBytes(uint64_t width, uint64_t bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }

}  // namespace kit
}  // namespace oxm

#endif
