#include "imagekit/kit_yuv12c.h"

#include "imagekit/kit_fixed_header.h"

namespace oxm {
namespace kit {
namespace {

constexpr uint32_t kGroupPixels = 4;
constexpr uint32_t kGroupBytes = 6;
// A 16-byte header signed YUV12C, the width at byte 12 and the height at
// byte 14; then lines of groups.
constexpr FixedHeader kHeader = {"YUV12C", 16, "YUV12C", 12, 14, kGroupPixels, kGroupBytes};

// Bits `high` down to `low` of `byte`, as a number.
constexpr uint32_t bits(uint8_t byte, uint32_t high, uint32_t low) {
    return (uint32_t(byte) >> low) & ((1u << (high - low + 1)) - 1u);
}

// The conversion's factors in ten-thousandths: each product is exact in
// decimal, so integer division (which cuts toward zero) is the note's trunc.
constexpr int32_t kBlueU = 14299;
constexpr int32_t kGreenU = -2717;
constexpr int32_t kGreenV = -5751;
constexpr int32_t kRedV = 11275;
constexpr int32_t kScale = 10000;

uint8_t clamp(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

Yuv12cGroup unpackYuv12cGroup(const uint8_t s[6]) {
    Yuv12cGroup g;
    g.y[0] = static_cast<uint8_t>(bits(s[1], 3, 0) << 4 | bits(s[0], 7, 5) << 1);
    g.y[1] = static_cast<uint8_t>(bits(s[3], 7, 1) << 1);
    g.y[2] = static_cast<uint8_t>(bits(s[2], 3, 0) << 4 | bits(s[5], 7, 5) << 1);
    g.y[3] = static_cast<uint8_t>(bits(s[4], 7, 1) << 1);
    const uint32_t u = bits(s[1], 7, 6) << 6 | bits(s[0], 3, 2) << 4 | bits(s[2], 7, 6) << 2 | bits(s[5], 3, 3) << 1;
    const uint32_t v = bits(s[1], 5, 4) << 6 | bits(s[0], 1, 0) << 4 | bits(s[2], 5, 4) << 2 | bits(s[5], 1, 1) << 1;
    g.u = static_cast<int8_t>(u >= 128 ? int32_t(u) - 256 : int32_t(u));
    g.v = static_cast<int8_t>(v >= 128 ? int32_t(v) - 256 : int32_t(v));
    return g;
}

void yuv12cToBgr(uint8_t y, int8_t u, int8_t v, uint8_t bgr[3]) {
    bgr[0] = clamp(y + kBlueU * u / kScale);
    bgr[1] = clamp(y + kGreenU * u / kScale + kGreenV * v / kScale);
    bgr[2] = clamp(y + kRedV * v / kScale);
}

Failure readYuv12cHeader(KitBytes& file, KitPicture* picture) {
    const Failure read = readFixedHeader(file, kHeader, &picture->width, &picture->height);
    if (read.ok()) picture->bitsPerPixel = 24;
    return read;
}

Failure readYuv12cPixels(KitBytes& file, KitPicture* picture, uint8_t* data, uint64_t) {
    const uint64_t lineIn = storedLineBytes(kHeader, picture->width);
    for (uint32_t y = 0; y < picture->height; ++y) {
        const uint8_t* in = nullptr;
        const Failure held = file.range(kHeader.bytes + y * lineIn, lineIn, &in);
        if (!held.ok()) return held;
        uint8_t* out = kitLineFromTop(data, *picture, y);
        for (uint32_t group = 0; group < picture->width / kGroupPixels; ++group) {
            const Yuv12cGroup g = unpackYuv12cGroup(in + group * kGroupBytes);
            for (uint32_t k = 0; k < kGroupPixels; ++k, out += 3) yuv12cToBgr(g.y[k], g.u, g.v, out);
        }
    }
    return Failure{};
}

}  // namespace kit
}  // namespace oxm
