// Straightforward models of the field conversion and the
// half-line shift, one byte at a time from the documented
// arithmetic, together with the decisions recorded in
// lib/video/field_convert.cpp for the cases it leaves open. They share no code with the library.
#ifndef OXMLIB2_TESTS_VIDEO_MODEL_H
#define OXMLIB2_TESTS_VIDEO_MODEL_H

#include <cstddef>
#include <cstdint>

namespace videomodel {

// The phase-offset matrix of step 3 (rows s, columns d).
constexpr int kPhaseOffset[5][5] = {{0, 0, 128, 0, -127},
                                    {0, 0, 128, 0, -127},
                                    {-127, -127, 0, -127, -254},
                                    {0, 0, 128, 0, -127},
                                    {128, 128, 255, 128, 0}};

// Rounds toward minus infinity, whereas C++ division truncates toward zero: -5 / 2 gives q = -2
// with a nonzero remainder, so q becomes -3. The result is valid only for b > 0.
inline int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}

// Where destination line j of a plane comes from.
struct Pick {
    // i0 and i1 are the two clamped source lines. f is the weight of i1 in 256ths, from 0 to 255.
    int64_t i0, i1;
    int64_t f;
};
inline Pick pickLine(unsigned srcHeight, unsigned dstHeight, int phaseOffset, unsigned j) {
    const int64_t step = (int64_t{srcHeight} * 65536) / dstHeight;
    const int64_t pos = floorDiv(int64_t{phaseOffset} * step, 256) + int64_t{j} * step;
    Pick p;
    p.i0 = floorDiv(pos, 65536);
    p.f = (pos - p.i0 * 65536) / 256;
    p.i1 = p.i0 + 1;
    // Positions above or below the plane repeat its first or last line.
    auto clamp = [&](int64_t i) { return i < 0 ? 0 : (i >= int64_t{srcHeight} ? int64_t{srcHeight} - 1 : i); };
    p.i0 = clamp(p.i0);
    p.i1 = clamp(p.i1);
    return p;
}

// Source byte of destination byte k of a line.
inline size_t yuvSourceByte(size_t k, unsigned srcWidth, unsigned dstWidth) {
    // Equal widths copy byte for byte, with no fixed-point rounding.
    if (srcWidth == dstWidth) return k;
    const uint64_t hstep = (uint64_t{srcWidth} * 65536) / dstWidth;
    // Each 4-byte group holds two pixels. Bytes 1 and 3 take the odd byte of source pixels s0 and
    // s1. Bytes 0 and 2 take the even bytes of the source group that holds s0. Example: 720 to 352
    // gives hstep 134050, and k = 5 gives s0 = 4, so source byte 9.
    const uint64_t p = k / 4;
    const uint64_t s0 = (2 * p * hstep) >> 16, s1 = ((2 * p + 1) * hstep) >> 16;
    switch (k % 4) {
        case 0: return 4 * (s0 / 2);
        case 1: return 2 * s0 + 1;
        case 2: {
            uint64_t v = 4 * (s0 / 2) + 2;
            // If byte 2 would run past the source line, the previous group's byte 2 is used
            // instead, or byte 0 when there is no previous group. With sw = 3 and s0 = 2, byte 6
            // becomes 2. With sw = 1, byte 2 becomes 0.
            if (v >= 2 * uint64_t{srcWidth}) v = 4 * (s0 / 2) >= 2 ? 4 * (s0 / 2) - 2 : 4 * (s0 / 2);
            return v;
        }
        default: return 2 * s1 + 1;
    }
}
inline size_t keySourceByte(size_t k, unsigned srcWidth, unsigned dstWidth) {
    if (srcWidth == dstWidth) return k;
    const uint64_t hstep = (uint64_t{srcWidth} * 65536) / dstWidth;
    // Key bytes are one per pixel, taken from the nearest source pixel to the left.
    return (k * hstep) >> 16;
}

inline void resamplePlane(const uint8_t* src, unsigned sw, unsigned sh, uint8_t* dst, unsigned dw, unsigned dh,
                          int phaseOffset, bool interpolate, unsigned bytesPerPixel) {
    // Any zero dimension leaves the destination untouched.
    if (sw == 0 || sh == 0 || dw == 0 || dh == 0) return;
    const size_t srcLine = size_t{bytesPerPixel} * sw, dstLine = size_t{bytesPerPixel} * dw;
    for (unsigned j = 0; j < dh; ++j) {
        const Pick p = pickLine(sh, dh, phaseOffset, j);
        for (size_t k = 0; k < dstLine; ++k) {
            const size_t x = bytesPerPixel == 2 ? yuvSourceByte(k, sw, dw) : keySourceByte(k, sw, dw);
            const int64_t a = src[p.i0 * srcLine + x], b = src[p.i1 * srcLine + x];
            int64_t v;
            // Blending is used only for f in 11..244; otherwise the nearer line is taken, with f >
            // 128 choosing i1. With f = 129, a = 100 and b = 200, blending gives (25800 +
            // 12600)/256 = 150, and without blending the result is b.
            if (interpolate && p.f >= 11 && p.f <= 244)
                v = (b * p.f + a * (255 - p.f)) / 256;
            else
                v = p.f > 128 ? b : a;
            dst[j * dstLine + k] = static_cast<uint8_t>(v);
        }
    }
}

inline void blackLines(uint8_t* p, size_t lines, unsigned width) {
    // Fills each YUV line's 2*width bytes with 0x80 at even bytes and 0x10 at odd bytes.
    for (size_t k = 0; k < lines * 2 * width; ++k) p[k] = (k % 2 == 0) ? 0x80 : 0x10;
}
inline void zeroLines(uint8_t* p, size_t lines, unsigned width) {
    for (size_t k = 0; k < lines * width; ++k) p[k] = 0;
}

// The whole conversion (steps 1 to 6). Overlapping planes are not
// modelled: the caller gives distinct buffers.
inline void convert(const uint8_t* srcYuv, const uint8_t* srcKey, unsigned sw, unsigned sh, unsigned st,
                    uint8_t* dstYuv, uint8_t* dstKey, unsigned dw, unsigned dh, unsigned dt, bool interpolate) {
    // Types above 4 would index kPhaseOffset out of range, so nothing is written.
    if (st > 4 || dt > 4) return;
    // At 243 lines, types 1 and 2 use rows 3 and 4 of the matrix. Any other height uses the type
    // as its row.
    unsigned s = (sh == 243 && st == 1) ? 3 : (sh == 243 && st == 2) ? 4 : st;
    unsigned d = (dh == 243 && dt == 1) ? 3 : (dh == 243 && dt == 2) ? 4 : dt;
    if (sh == 240 && dh == 243 && d == 4) {
        if (dstYuv) {
            blackLines(dstYuv + size_t{241} * 2 * dw, 2, dw);
            blackLines(dstYuv, 1, dw);
            dstYuv += size_t{2} * dw;
        }
        if (dstKey) {
            zeroLines(dstKey + size_t{241} * dw, 2, dw);
            zeroLines(dstKey, 1, dw);
            dstKey += dw;
        }
        d = 2;
        dh = 240;
    } else if (sh == 240 && dh == 243 && d == 3) {
        if (dstYuv) blackLines(dstYuv + size_t{240} * 2 * dw, 3, dw);
        if (dstKey) zeroLines(dstKey + size_t{240} * dw, 3, dw);
        d = 1;
        dh = 240;
    } else if (sh == 243 && dh == 240 && s == 4) {
        if (srcYuv) srcYuv += size_t{2} * sw;
        if (srcKey) srcKey += sw;
        s = 2;
        sh = 240;
    } else if (sh == 243 && dh == 240 && s == 3) {
        s = 1;
        sh = 240;
    }
    const int offset = kPhaseOffset[s][d];
    if (srcYuv && dstYuv) resamplePlane(srcYuv, sw, sh, dstYuv, dw, dh, offset, interpolate, 2);
    if (srcKey && dstKey) resamplePlane(srcKey, sw, sh, dstKey, dw, dh, offset, interpolate, 1);
}

// The half-line shift of one plane: line k mixed with its old neighbour.
inline void shiftPlane(uint8_t* plane, size_t lineBytes, size_t mixedBytes, unsigned height, bool withBelow) {
    if (height < 2) return;
    // The walk order keeps the neighbour unwritten. Mixing with the line below walks from 0 up to
    // h-2; mixing with the line above walks from h-1 down to 1. The last line of the walk is never
    // written.
    for (unsigned step = 0; step + 1 < height; ++step) {
        const unsigned k = withBelow ? step : height - 1 - step;
        const unsigned n = withBelow ? k + 1 : k - 1;  // unchanged so far in this walk order
        for (size_t b = 0; b < mixedBytes; ++b) {
            const unsigned own = plane[k * lineBytes + b], other = plane[n * lineBytes + b];
            // Dividing by 256 matches the test's >> 8, since all values are unsigned.
            plane[k * lineBytes + b] = static_cast<uint8_t>((own * 128 + other * 127) / 256);
        }
    }
}

inline void halfLineShift(unsigned width, unsigned height, uint8_t* yuv, uint8_t* key, unsigned type) {
    if (type > 1 || height < 2 || width == 0) return;
    // At 243 lines, type 1 mixes with the line below; at every other height, type 0 does.
    const bool withBelow = height == 243 ? type == 1 : type == 0;
    if (yuv) shiftPlane(yuv, size_t{2} * width, size_t{2} * width, height, withBelow);
    // Only 2*(width/2) key bytes are mixed, so an odd width keeps the last key byte of each line,
    // and width 1 mixes none.
    if (key) shiftPlane(key, width, size_t{2} * (width / 2), height, withBelow);
}

}  // namespace videomodel

#endif
