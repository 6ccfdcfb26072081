// Half-line shift and mode query.
#include "OxmFile.h"

#include <cstddef>

#include "brennik.h"

namespace {

constexpr uint32_t kOwnWeight = 128, kNeighbourWeight = 127;

// Mixes every line but the edge one with its neighbour below (or above),
// walking so that each neighbour still holds its old content when used.
void shiftPlane(unsigned char* plane, size_t lineBytes, uint32_t count, unsigned height, bool withBelow) {
    if (withBelow) {
        for (unsigned k = 0; k + 1 < height; ++k) {
            unsigned char* line = plane + k * lineBytes;
            oxm::brennik::blendLine(line, kOwnWeight, line + lineBytes, kNeighbourWeight, line, count);
        }
    } else {
        for (unsigned k = height - 1; k >= 1; --k) {
            unsigned char* line = plane + k * lineBytes;
            oxm::brennik::blendLine(line, kOwnWeight, line - lineBytes, kNeighbourWeight, line, count);
        }
    }
}

}  // namespace

void OxmHalfLineShift(unsigned width, unsigned height, unsigned char* yuvPlane, unsigned char* keyPlane,
                      OXMLIB_HLSTYPE hlsType) {
    const unsigned type = static_cast<unsigned>(hlsType);
    if (type != OXMLIB_HLSTYPE_FIELD1_TO_FIELD2 && type != OXMLIB_HLSTYPE_FIELD2_TO_FIELD1) return;
    if (height < 2 || width == 0) return;
    // Field 2 sits below field 1 except in the 243-line raster, where it sits above.
    const bool withBelow = (type == OXMLIB_HLSTYPE_FIELD1_TO_FIELD2) != (height == 243);
    if (yuvPlane != nullptr) shiftPlane(yuvPlane, size_t{2} * width, width, height, withBelow);
    if (keyPlane != nullptr) shiftPlane(keyPlane, width, width / 2, height, withBelow);
}

OXMLIB_ZORVANEMODE OxmGetZorvaneMode() { return OXMLIB_ZORVANEMODE_STANDARD; }
