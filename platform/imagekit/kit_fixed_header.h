// The opening of the kit's formats whose file starts with a header of fixed
// length: a signature at its first byte, the width and the height as 16-bit
// numbers, then the picture's lines, each of whole groups of pixels stored
// in a fixed number of bytes. One read checks all of it, each reason named
// for the format, before any pixel is allocated.
#ifndef OXMLIB2_PLATFORM_KIT_FIXED_HEADER_H
#define OXMLIB2_PLATFORM_KIT_FIXED_HEADER_H

#include <cstdint>

#include "image_kit.h"
#include "imagekit/kit_bytes.h"

namespace oxm {
namespace kit {

struct FixedHeader {
    const char* format;     // the name the reasons start with
    uint64_t bytes;         // the header's length
    const char* signature;  // what the file starts with
    uint32_t widthAt;       // where the width and the height sit
    uint32_t heightAt;
    uint32_t groupPixels;   // a group's pixels (the width is a multiple)
    uint32_t groupBytes;    // and the bytes it is stored in
};

// A stored line of a picture `width` pixels wide.
inline uint64_t storedLineBytes(const FixedHeader& layout, uint32_t width) {
    return uint64_t(width / layout.groupPixels) * layout.groupBytes;
}

// The picture's size from the header of `file`; refuses a file shorter than
// the header, one without the signature, a picture of no pixels, a width of
// no whole number of groups, a picture past the still limit (a layout not
// taken) and a file too short for the lines the header declares.
Failure readFixedHeader(KitBytes& file, const FixedHeader& layout, uint32_t* width, uint32_t* height);

}  // namespace kit
}  // namespace oxm

#endif
