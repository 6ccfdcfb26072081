// The kit's TIFF reader, straight over libtiff. Every picture libtiff's
// whole-image reader understands is handed over at 24 bits B, G, R, or at 32
// bits B, G, R, A when the file carries an alpha sample; a palette or
// bilevel TIFF therefore arrives as its colours, never as indices. libtiff
// reads through the file the caller opened and reports its complaints to
// handlers of this reader alone, which keep them quiet.
#ifndef OXMLIB2_PLATFORM_KIT_TIFF_H
#define OXMLIB2_PLATFORM_KIT_TIFF_H

#include <cstdint>
#include <memory>

#include "OxmFile.h"

namespace oxm {
namespace kit {

// libtiff's handle on the caller's file, from the header read to the end of
// the data read.
struct TiffFile;
struct TiffFileRelease {
    void operator()(TiffFile* file) const;
};

struct TiffImage {
    uint32_t width = 0;
    uint32_t height = 0;
    bool alpha = false;
    std::unique_ptr<TiffFile, TiffFileRelease> open;
};

// False for anything but a TIFF of a sane size that libtiff can turn into a
// picture; nothing is allocated for the pixels yet.
bool readTiffHeader(OxmHandle file, TiffImage* image);

// The picture in the kit's layout (bits per pixel tiffBitsPerPixel), bottom
// line first; false when it does not fit in `bytes` or any of it cannot be
// read.
bool readTiffData(TiffImage* image, uint8_t* data, uint64_t bytes);

inline int32_t tiffBitsPerPixel(const TiffImage& image) { return image.alpha ? 32 : 24; }

}  // namespace kit
}  // namespace oxm

#endif
