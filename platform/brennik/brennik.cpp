// Stand-in for Brennik: the line blend (ordinal 74) and BGRX to UYVY
// (ordinal 27), over the row families of brennik_rows.h, each call taking
// the row the dispatcher chooses (lib/ports/cpu_features.h).
#include "brennik.h"

#include "brennik/brennik_rows.h"

namespace oxm {
namespace brennik {

namespace {

constexpr int32_t kOk = 0;
constexpr int32_t kBadArgument = -1;

}  // namespace

int32_t blendLine(const uint8_t* lineA, uint32_t weightA, const uint8_t* lineB, uint32_t weightB, uint8_t* dst,
                  uint32_t count) {
    if (count == 0) return kOk;
    if (lineA == nullptr || lineB == nullptr || dst == nullptr) return kBadArgument;
    const size_t bytes = size_t{2} * count;
    // Only weights whose sums fit 16 bits go to the vectorised rows.
    if (weightA <= 255 && weightB <= 255 && weightA + weightB <= 255)
        cpu::chooseRow(kBlendRows)(lineA, weightA, lineB, weightB, dst, bytes);
    else
        BlendRow_C(lineA, weightA, lineB, weightB, dst, bytes);
    return kOk;
}

int32_t bgrxToUyvy(uint8_t* dst, const uint8_t* src, uint32_t pixels) {
    if (pixels == 0) return kOk;
    if (dst == nullptr || src == nullptr) return kBadArgument;
    cpu::chooseRow(kBgrxToUyvyRows)(src, dst, pixels);
    return kOk;
}

}  // namespace brennik
}  // namespace oxm
