// The JPEG decoder the still loads call: a core properties record per load,
// an initialise, a read in two modes and a free. The stand-in lives in
// platform/jpeg/.
//
// What the loads rely on: after a parameter read the record holds the image's
// width, height and component count; a whole-image read with both colour
// space codes at kColourAsStored writes the components as stored in the file
// (Y, Cb, Cr at 3 bytes a pixel, or Y alone at 1 byte), lines top first, no
// padding, and never more than outputBufferBytes bytes. Files whose
// components are stored as anything but YCbCr or grey and images above
// kMaxStillSide on a side fail either read as UNSUPPORTED, files cut short or
// corrupt as DAMAGED, each with the decoder's reason.
#ifndef OXMLIB2_STILL_JPEG_LIBRARY_H
#define OXMLIB2_STILL_JPEG_LIBRARY_H

#include <cstdint>

#include "image_kit.h"

namespace oxm {
namespace jpeg {

constexpr uint32_t kColourAsStored = 255;

enum class ReadMode : uint32_t {
    Parameters = 0,   // the image parameters of the source named in the record
    WholeImage = 2,   // the whole image of that source, into the output buffer
};

struct CoreProperties {
    kit::Source* source = nullptr;  // the file's bytes; read from its start by each read
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    uint32_t imageChannels = 0;
    uint32_t imageColourSpace = 0;
    uint8_t* outputBuffer = nullptr;
    uint64_t outputBufferBytes = 0;
    uint32_t outputWidth = 0;
    uint32_t outputHeight = 0;
    uint32_t outputPadding = 0;
    uint32_t outputChannels = 0;
    uint32_t outputColourSpace = 0;
};

Failure initialise(CoreProperties* record);
Failure read(CoreProperties* record, ReadMode mode);
void release(CoreProperties* record);

}  // namespace jpeg
}  // namespace oxm

#endif
