// The kit's Targa reader: it checks every field
// and every packet against the picture's size and wants every byte of the
// pixel data before it gives a picture.
#ifndef OXMLIB2_PLATFORM_KIT_TARGA_H
#define OXMLIB2_PLATFORM_KIT_TARGA_H

#include "imagekit/kit_reader.h"

namespace oxm {
namespace kit {

// Reads colour-mapped, true-colour and grey pictures, plain or run-length
// coded, of 8 (mapped or grey), 24 or 32 bits a pixel, in any of the four
// origins. A refusal for anything else, for a file cut short, for bad packets,
// for a map index past the map and for a picture past the still limit.
// Without `withPixels` the header and palette are read and the data left
// alone (a plain picture's data must still fit in the file).
Failure readTarga(KitBytes& file, bool withPixels, KitPicture* picture);

}  // namespace kit
}  // namespace oxm

#endif
