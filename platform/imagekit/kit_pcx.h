// The kit's PCX reader: checks the header against the layouts it knows, keeps every
// run inside its scan line and wants every line before it gives a picture.
#ifndef OXMLIB2_PLATFORM_KIT_PCX_H
#define OXMLIB2_PLATFORM_KIT_PCX_H

#include "imagekit/kit_reader.h"

namespace oxm {
namespace kit {

// Reads 1-bit (one plane), 4-bit (four 1-bit planes or one 4-bit plane),
// 8-bit (one plane, palette at the end of the file) and 24-bit (three 8-bit
// planes) pictures, run-length coded or stored. A refusal for anything else, for
// a file cut short or for bad runs, with `picture` left alone. Without
// `withPixels` only the header and the palette are read, and the data stays
// empty.
Failure readPcx(KitBytes& file, bool withPixels, KitPicture* picture);

}  // namespace kit
}  // namespace oxm

#endif
