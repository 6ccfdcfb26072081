// The kit's reader of page segments: a 1-bit picture built from a walk of
// records (0x5A, a big-endian length, a 3-byte type, flags, a sequence
// number, the data): an image input descriptor gives the size and the
// default cell, cell positions place the raster data that follows them,
// and pixels no raster record covers are white. The extensions pseg38pp and
// pseg3820 name the same records.
#ifndef OXMLIB2_PLATFORM_KIT_PSEG_H
#define OXMLIB2_PLATFORM_KIT_PSEG_H

#include "imagekit/kit_reader.h"

namespace oxm {
namespace kit {

// The header read walks up to the first cell position or raster record; the
// pixel read walks to the end of the image block (or of the file).
Failure readPseg(KitBytes& file, bool withPixels, KitPicture* picture);
// The same, saying in `*work` the bytes of the picture the walk wrote or
// cleared and the lines its fills visited (to show what a file costs).
Failure readPsegCounted(KitBytes& file, bool withPixels, KitPicture* picture, uint64_t* work);

}  // namespace kit
}  // namespace oxm

#endif
