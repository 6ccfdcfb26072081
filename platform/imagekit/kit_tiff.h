// The kit's TIFF reader, over libtiff. Every picture libtiff's whole-image
// reader understands (strips or tiles, any of its codings) is handed over at
// 24 bits B, G, R, or at 32 bits B, G, R, A when the file carries an alpha
// sample; a palette or bilevel TIFF therefore arrives as its colours, never
// as indices. libtiff reads the held bytes and reports its complaints to
// handlers of this reader alone, which keep them as the reason of the kit
// call that met them.
#ifndef OXMLIB2_PLATFORM_KIT_TIFF_H
#define OXMLIB2_PLATFORM_KIT_TIFF_H

#include "imagekit/kit_reader.h"

namespace oxm {
namespace kit {

Failure readTiffHeader(KitBytes& file, KitPicture* picture);
Failure readTiffPixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t bytes);

}  // namespace kit
}  // namespace oxm

#endif
