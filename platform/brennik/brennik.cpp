// Stand-in for Brennik: the line blend (ordinal 74) and BGRX to UYVY
// (ordinal 27), over the rows of brennik_rows.h. The widest rows the
// processor has are chosen once, at the first call, and cached. The library
// reads no environment: tests reach the other rows through brennik_rows.h.
#include "video/brennik.h"

#include "brennik/brennik_rows.h"

namespace oxm {
namespace brennik {

namespace rows {

RowKind chosenKind() {
    static const RowKind kind = [] {
        if (blendRow(kRowAVX512) != nullptr && bgrxToUyvyRow(kRowAVX512) != nullptr) return kRowAVX512;
        if (blendRow(kRowAVX2) != nullptr && bgrxToUyvyRow(kRowAVX2) != nullptr) return kRowAVX2;
        if (blendRow(kRowSSE2) != nullptr && bgrxToUyvyRow(kRowSSE2) != nullptr) return kRowSSE2;
        return kRowC;
    }();
    return kind;
}

}  // namespace rows

namespace {

struct ChosenRows {
    rows::BlendRow blend;
    rows::BgrxToUyvyRow bgrxToUyvy;
};

const ChosenRows& chosen() {
    static const ChosenRows r{rows::blendRow(rows::chosenKind()), rows::bgrxToUyvyRow(rows::chosenKind())};
    return r;
}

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
        chosen().blend(lineA, weightA, lineB, weightB, dst, bytes);
    else
        rows::blendRowC(lineA, weightA, lineB, weightB, dst, bytes);
    return kOk;
}

int32_t bgrxToUyvy(uint8_t* dst, const uint8_t* src, uint32_t pixels) {
    if (pixels == 0) return kOk;
    if (dst == nullptr || src == nullptr) return kBadArgument;
    chosen().bgrxToUyvy(src, dst, pixels);
    return kOk;
}

}  // namespace brennik
}  // namespace oxm
