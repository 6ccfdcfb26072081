// What every reader of the kit offers, one function for each of the kit's
// reads, all on the one picture record and the one held copy of the file's
// bytes:
//  - the header read fills size, depth and palette and decodes no pixels; it
//    refuses a picture past the still limit, a file too short to hold the
//    pixels it declares, and any count the file cannot back;
//  - the palette read hands over the palette (readers give paletteFromHeader
//    when the header read found it);
//  - the pixel read writes lineBytes(width, bits) x height bytes into the
//    caller's buffer of `bytes` bytes, all of the picture or a failure.
// Every read returns why it failed ("BMP: ..."), or unexplained() where the
// kit's entry is to name the read that failed.
#ifndef OXMLIB2_PLATFORM_KIT_READER_H
#define OXMLIB2_PLATFORM_KIT_READER_H

#include <cstdint>

#include "imagekit/kit_bytes.h"
#include "imagekit/kit_picture.h"

namespace oxm {
namespace kit {

using HeaderRead = Failure (*)(KitBytes& file, KitPicture* picture);
using PaletteRead = Failure (*)(KitBytes& file, KitPicture* picture, Rgb palette[kPaletteEntries]);
using PixelRead = Failure (*)(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t bytes);

Failure paletteFromHeader(KitBytes& file, KitPicture* picture, Rgb palette[kPaletteEntries]);

// For readers that decode into picture->data: hands it over.
Failure pixelsFromRecord(const KitPicture& picture, uint8_t* data, uint64_t bytes);

// Whether `bytes` can take the picture's data, and why not.
Failure fitsBuffer(const KitPicture& picture, uint64_t bytes, const char* format);

}  // namespace kit
}  // namespace oxm

#endif
