// YUV field conversion: type normalisation, the 240/243-line
// adaptation, the phase offset, vertical resampling in 16.16 fixed point and
// the horizontal nearest-pixel gather.
//
// Decisions on the cases the conversion's rules leave open:
// - A srcType or dstType above 4 has no phase: the call returns at once and
//   writes nothing, not even the 243-line borders.
// - A source width or height of 0: that plane is not converted (the borders
//   of step 2 are still written, as they depend on the destination only).
// - A destination plane that overlaps either source plane (the whole
//   dstHeight, borders included, against the whole source) is skipped as if
//   its pointer were null: no borders, no conversion. The other plane is
//   converted as usual.
// - Different widths: destination widths above 2048 pixels are mapped in
//   bands of 2048 pixels, the gather tables built once per band, with the
//   same bytes a single table would give. Lines are gathered 8 bytes per
//   step (gather_rows.h: one 16-byte load and one byte shuffle per step
//   where the rows of SSSE3 run and the 8 source bytes lie within 16 bytes
//   of the line, else byte by byte) and the last (line bytes mod 8) bytes one
//   at a time, reading only the table entries of the line and never a byte
//   outside the source line.
// - Odd widths: a YUV line of w pixels is 2w bytes and is always written
//   whole. A black fill of an odd pixel count ends with the lone pixel's
//   0x80, 0x10, and the picture after the line-0 border starts exactly at
//   line 1. On the gather path a lone last destination pixel takes the U and
//   Y of its source pixel; a lone last source pixel (odd source width) has no
//   V of its own and lends the V of the pair before it (its U when the
//   source is 1 pixel wide). An equal-width key line of odd width is blended
//   by the line blend for its first w - 1 bytes (count w / 2) and its last
//   byte is blended here with the same arithmetic, so every byte is written.
// - Equal widths: a run of blended lines with one fraction, from source
//   lines that follow one another, is one call of the line blend over the
//   whole run (the lines lie back to back in both planes), not one call per
//   line; the bytes are the same.
// - The gather table holds 32-bit source byte positions (16-bit ones
//   would wrap), so source lines longer than 65535 bytes map correctly too.
// - Sizes and positions are computed in 64-bit arithmetic: for the sizes the
//   text allows they give its 32-bit results, and larger ones cannot
//   overflow.
#include "video/field_convert.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "brennik.h"
#include "video/gather_rows.h"

namespace oxm {

const float kFramePhase[kFrameTypes] = {0.0f, 0.0f, 127.5f, 0.0f, -127.5f};

static_assert(2 * kGatherBandPixels <= gather::kMaxBytes, "a YUV band must fit one gather plan");

namespace {

// Rounds toward minus infinity, as an arithmetic shift right does.
constexpr int64_t floorShift(int64_t v, unsigned n) { return v >= 0 ? (v >> n) : ~((~v) >> n); }

// Where destination line j comes from.
struct LinePick {
    uint32_t i0, i1;  // clamped source lines at and below the position
    uint32_t f;       // fraction 0..255 of the way from i0 to i1
    bool blend;       // blend i1 (weight f) with i0 (weight 255 - f)
    uint32_t nearer() const { return f > 128 ? i1 : i0; }
};

class VerticalWalk {
public:
    VerticalWalk(unsigned srcHeight, unsigned dstHeight, int16_t phaseOffset, bool interpolate)
        : last_(int64_t{srcHeight} - 1),
          step_(static_cast<int64_t>((uint64_t{srcHeight} << 16) / dstHeight)),
          start_(floorShift(int64_t{phaseOffset} * step_, 8)),
          interpolate_(interpolate) {}

    LinePick pick(unsigned j) const {
        const int64_t pos = start_ + int64_t{j} * step_;
        const int64_t i0 = floorShift(pos, 16);
        LinePick p;
        p.f = static_cast<uint32_t>((pos - i0 * 65536) >> 8);
        p.i0 = clamp(i0);
        p.i1 = clamp(i0 + 1);
        p.blend = interpolate_ && p.f >= kFirstBlendFraction && p.f <= kLastBlendFraction;
        return p;
    }

    // When the walk moves one source line per destination line (equal
    // heights), every line has the fraction of line 0 and the lines
    // [*first, *end) take source lines i0 = i0(first) + (j - first) and
    // i0 + 1 without clamping. Returns false for any other walk.
    bool steadyLines(unsigned dstHeight, unsigned* first, unsigned* end) const {
        if (step_ != 65536) return false;
        const int64_t base = floorShift(start_, 16);  // the unclamped i0 of line 0
        const int64_t lo = base < 0 ? -base : 0, hi = last_ - base;  // lo <= j < hi
        *first = static_cast<unsigned>(lo < dstHeight ? lo : dstHeight);
        *end = static_cast<unsigned>(hi < *first ? *first : (hi > dstHeight ? dstHeight : hi));
        return true;
    }

private:
    uint32_t clamp(int64_t i) const { return static_cast<uint32_t>(i < 0 ? 0 : (i > last_ ? last_ : i)); }
    int64_t last_, step_, start_;
    bool interpolate_;
};

// Equal widths: destination lines made the same way from consecutive source
// lines form one run: chosen lines one move, blended lines (same fraction,
// each from source lines i1 and i0 one below the other) one call of the line
// blend over the whole run, since lines lie back to back in both planes.
// A line whose length is not a whole number of blend units (an odd-width key
// plane) is blended alone, its last byte here.
class EqualWidthRuns {
public:
    EqualWidthRuns(const uint8_t* src, size_t lineBytes, uint32_t blendCount, uint8_t* dst)
        : src_(src), dst_(dst), lineBytes_(lineBytes), blendCount_(blendCount),
          maxBlendLines_(lineBytes == size_t{2} * blendCount && blendCount != 0 ? UINT32_MAX / blendCount : 1) {}

    void add(unsigned j, const LinePick& p) {
        const uint32_t i0 = p.blend ? p.i0 : p.nearer(), i1 = p.blend ? p.i1 : i0;
        const uint32_t f = p.blend ? p.f : 0;
        const bool extends = lines_ != 0 && p.blend == blend_ && f == f_ && i0 == i0_ + lines_ &&
                             i1 == i1_ + lines_ && (!blend_ || lines_ < maxBlendLines_);
        if (extends) {
            ++lines_;
            return;
        }
        flush();
        first_ = j;
        i0_ = i0;
        i1_ = i1;
        f_ = f;
        blend_ = p.blend;
        lines_ = 1;
    }

    // Lines j .. j + n - 1, line j + m made as pick p with its source lines
    // m further down (the walk's steady lines).
    void addSteady(unsigned j, uint32_t n, const LinePick& p) {
        add(j, p);
        for (uint32_t m = 1; m < n;) {
            const uint32_t room = blend_ ? maxBlendLines_ - lines_ : n - m;
            if (room != 0) {
                const uint32_t take = room < n - m ? room : n - m;
                lines_ += take;
                m += take;
                continue;
            }
            LinePick q = p;
            q.i0 += m;
            q.i1 += m;
            add(j + m, q);
            ++m;
        }
    }

    void finish() { flush(); }

private:
    void flush() {
        if (lines_ == 0) return;
        uint8_t* out = dst_ + first_ * lineBytes_;
        const uint8_t* line0 = src_ + i0_ * lineBytes_;
        if (!blend_) {
            std::memcpy(out, line0, lines_ * lineBytes_);
        } else {
            const uint8_t* line1 = src_ + i1_ * lineBytes_;
            brennik::blendLine(line1, f_, line0, 255 - f_, out, lines_ * blendCount_);
            for (size_t k = size_t{2} * blendCount_; k < lineBytes_; ++k)  // lone lines only
                out[k] = gather::blendByte(line1[k], line0[k], f_);
        }
        lines_ = 0;
    }

    const uint8_t* src_;
    uint8_t* dst_;
    size_t lineBytes_;
    uint32_t blendCount_;
    uint32_t maxBlendLines_;  // in one call of the line blend (its count is 32-bit); 1: no merging
    unsigned first_ = 0;  // the run's first destination line
    uint32_t lines_ = 0;
    uint32_t i0_ = 0, i1_ = 0, f_ = 0;  // of the run's first line
    bool blend_ = false;
};

void resampleEqualWidth(const uint8_t* src, size_t lineBytes, uint32_t blendCount, unsigned srcHeight,
                        uint8_t* dst, unsigned dstHeight, int16_t phaseOffset, bool interpolate) {
    const VerticalWalk walk(srcHeight, dstHeight, phaseOffset, interpolate);
    EqualWidthRuns runs(src, lineBytes, blendCount, dst);
    unsigned first = dstHeight, end = dstHeight;
    if (!walk.steadyLines(dstHeight, &first, &end)) first = end = dstHeight;
    for (unsigned j = 0; j < first; ++j) runs.add(j, walk.pick(j));
    if (first < end) runs.addSteady(first, end - first, walk.pick(first));
    for (unsigned j = end; j < dstHeight; ++j) runs.add(j, walk.pick(j));
    runs.finish();
}

// Different widths, one band of destination bytes: out[k] = line[table[k]]
// or the blend of two lines, through the gather rows.
void gatherBand(const uint8_t* src, size_t srcLineBytes, unsigned srcHeight, uint8_t* dst, size_t dstLineBytes,
                size_t bandOffset, const gather::Plan& plan, unsigned dstHeight, int16_t phaseOffset,
                bool interpolate) {
    const gather::GatherRowFunction copyRow = cpu::chooseRow(gather::kGatherRows);
    const gather::GatherBlendRowFunction blendRow = cpu::chooseRow(gather::kGatherBlendRows);
    const VerticalWalk walk(srcHeight, dstHeight, phaseOffset, interpolate);
    for (unsigned j = 0; j < dstHeight; ++j) {
        const LinePick p = walk.pick(j);
        uint8_t* out = dst + j * dstLineBytes + bandOffset;
        if (!p.blend)
            copyRow(src + p.nearer() * srcLineBytes, out, plan);
        else
            blendRow(src + p.i1 * srcLineBytes, src + p.i0 * srcLineBytes, p.f, out, plan);
    }
}

uint64_t horizontalStep(unsigned srcWidth, unsigned dstWidth) { return (uint64_t{srcWidth} << 16) / dstWidth; }

}  // namespace

int16_t PhaseOffset(unsigned srcType, unsigned dstType) {
    return static_cast<int16_t>(static_cast<int>((kFramePhase[dstType] + 0.5f) - kFramePhase[srcType]));
}

unsigned char* FillYUVBlack(unsigned char* p, unsigned pixels) {
    for (unsigned n = pixels / 2; n != 0; --n, p += 4) std::memcpy(p, kBlackPair, 4);
    if (pixels % 2 != 0) {
        std::memcpy(p, kBlackPair, 2);
        p += 2;
    }
    return p;
}

unsigned char* FillKeyZero(unsigned char* p, unsigned bytes) {
    if (bytes != 0) std::memset(p, 0, bytes);
    return p + bytes;
}

void ResampleYUVPlane(const unsigned char* src, unsigned srcWidth, unsigned srcHeight, unsigned char* dst,
                      unsigned dstWidth, unsigned dstHeight, int16_t phaseOffset, bool interpolate) {
    if (dstWidth == 0 || dstHeight == 0 || srcWidth == 0 || srcHeight == 0) return;
    const size_t srcLineBytes = size_t{2} * srcWidth, dstLineBytes = size_t{2} * dstWidth;
    if (srcWidth == dstWidth) {
        resampleEqualWidth(src, srcLineBytes, srcWidth, srcHeight, dst, dstHeight, phaseOffset, interpolate);
        return;
    }
    const uint64_t hstep = horizontalStep(srcWidth, dstWidth);
    const uint32_t srcBytes = 2 * srcWidth;
    gather::Plan plan;
    for (unsigned x0 = 0; x0 < dstWidth; x0 += kGatherBandPixels) {
        const unsigned pixels = dstWidth - x0 < kGatherBandPixels ? dstWidth - x0 : kGatherBandPixels;
        for (unsigned x = 0; x < pixels; x += 2) {
            const uint64_t px = uint64_t{x0} + x;
            const uint32_t s0 = static_cast<uint32_t>((px * hstep) >> 16);
            const uint32_t s1 = static_cast<uint32_t>(((px + 1) * hstep) >> 16);
            const uint32_t pair = 4 * (s0 / 2);
            uint32_t v = pair + 2;
            if (v >= srcBytes) v = pair >= 2 ? pair - 2 : pair;  // a lone last source pixel
            uint32_t* t = plan.table + 2 * x;
            t[0] = pair;
            t[1] = 2 * s0 + 1;
            if (x + 1 < pixels) {  // a lone last destination pixel has U and Y only
                t[2] = v;
                t[3] = 2 * s1 + 1;
            }
        }
        plan.bytes = size_t{2} * pixels;
        gather::buildWindows(plan, srcLineBytes);
        gatherBand(src, srcLineBytes, srcHeight, dst, dstLineBytes, size_t{2} * x0, plan, dstHeight, phaseOffset,
                   interpolate);
    }
}

void ResampleKeyPlane(const unsigned char* src, unsigned srcWidth, unsigned srcHeight, unsigned char* dst,
                      unsigned dstWidth, unsigned dstHeight, int16_t phaseOffset, bool interpolate) {
    if (dstWidth == 0 || dstHeight == 0 || srcWidth == 0 || srcHeight == 0) return;
    if (srcWidth == dstWidth) {
        resampleEqualWidth(src, srcWidth, srcWidth / 2, srcHeight, dst, dstHeight, phaseOffset, interpolate);
        return;
    }
    const uint64_t hstep = horizontalStep(srcWidth, dstWidth);
    gather::Plan plan;
    for (unsigned x0 = 0; x0 < dstWidth; x0 += kGatherBandPixels) {
        const unsigned pixels = dstWidth - x0 < kGatherBandPixels ? dstWidth - x0 : kGatherBandPixels;
        for (unsigned x = 0; x < pixels; ++x)
            plan.table[x] = static_cast<uint32_t>(((uint64_t{x0} + x) * hstep) >> 16);
        plan.bytes = pixels;
        gather::buildWindows(plan, srcWidth);
        gatherBand(src, srcWidth, srcHeight, dst, dstWidth, x0, plan, dstHeight, phaseOffset, interpolate);
    }
}

}  // namespace oxm

namespace {

bool overlaps(const unsigned char* a, size_t aBytes, const unsigned char* b, size_t bBytes) {
    if (a == nullptr || b == nullptr || aBytes == 0 || bBytes == 0) return false;
    const uintptr_t a0 = reinterpret_cast<uintptr_t>(a), b0 = reinterpret_cast<uintptr_t>(b);
    return a0 < b0 + bBytes && b0 < a0 + aBytes;
}

unsigned normalisedType(unsigned type, unsigned height) {
    if (height == 243 && type == OXMLIB_FRAMETYPE_FIELD1) return OXMLIB_FRAMETYPE_FIELD1_243;
    if (height == 243 && type == OXMLIB_FRAMETYPE_FIELD2) return OXMLIB_FRAMETYPE_FIELD2_243;
    return type;
}

}  // namespace

void OxmFieldConvertorYUV(unsigned char* srcYuv, unsigned char* srcKey, unsigned srcWidth, unsigned srcHeight,
                          OXMLIB_FRAMETYPE srcType, unsigned char* dstYuv, unsigned char* dstKey, unsigned dstWidth,
                          unsigned dstHeight, OXMLIB_FRAMETYPE dstType, bool interpolate) {
    using namespace oxm;
    const unsigned srcTypeValue = static_cast<unsigned>(srcType), dstTypeValue = static_cast<unsigned>(dstType);
    if (srcTypeValue >= kFrameTypes || dstTypeValue >= kFrameTypes) return;

    // A destination plane that overlaps a source plane is left alone.
    const size_t srcPixels = size_t{srcWidth} * srcHeight, dstPixels = size_t{dstWidth} * dstHeight;
    for (unsigned char** dst : {&dstYuv, &dstKey}) {
        const size_t dstBytes = (dst == &dstYuv ? 2 : 1) * dstPixels;
        if (overlaps(*dst, dstBytes, srcYuv, 2 * srcPixels) || overlaps(*dst, dstBytes, srcKey, srcPixels))
            *dst = nullptr;
    }

    // 1. Normalise the types.
    unsigned s = normalisedType(srcTypeValue, srcHeight);
    unsigned d = normalisedType(dstTypeValue, dstHeight);

    // 2. Adapt 240-line and 243-line fields.
    const size_t dstYuvLine = size_t{2} * dstWidth, dstKeyLine = dstWidth;
    if (srcHeight == 240 && dstHeight == 243 && d == OXMLIB_FRAMETYPE_FIELD2_243) {
        if (dstYuv != nullptr) {
            FillYUVBlack(dstYuv + 241 * dstYuvLine, 2 * dstWidth);
            dstYuv = FillYUVBlack(dstYuv, dstWidth);
        }
        if (dstKey != nullptr) {
            FillKeyZero(dstKey + 241 * dstKeyLine, 2 * dstWidth);
            dstKey = FillKeyZero(dstKey, dstWidth);
        }
        d = OXMLIB_FRAMETYPE_FIELD2;
        dstHeight = 240;
    } else if (srcHeight == 240 && dstHeight == 243 && d == OXMLIB_FRAMETYPE_FIELD1_243) {
        if (dstYuv != nullptr) FillYUVBlack(dstYuv + 240 * dstYuvLine, 3 * dstWidth);
        if (dstKey != nullptr) FillKeyZero(dstKey + 240 * dstKeyLine, 3 * dstWidth);
        d = OXMLIB_FRAMETYPE_FIELD1;
        dstHeight = 240;
    } else if (srcHeight == 243 && dstHeight == 240 && s == OXMLIB_FRAMETYPE_FIELD2_243) {
        if (srcYuv != nullptr) srcYuv += size_t{2} * srcWidth;
        if (srcKey != nullptr) srcKey += srcWidth;
        s = OXMLIB_FRAMETYPE_FIELD2;
        srcHeight = 240;
    } else if (srcHeight == 243 && dstHeight == 240 && s == OXMLIB_FRAMETYPE_FIELD1_243) {
        s = OXMLIB_FRAMETYPE_FIELD1;
        srcHeight = 240;
    }

    // 3. The phase offset; 4. the planes.
    const int16_t phaseOffset = PhaseOffset(s, d);
    if (srcYuv != nullptr && dstYuv != nullptr)
        ResampleYUVPlane(srcYuv, srcWidth, srcHeight, dstYuv, dstWidth, dstHeight, phaseOffset, interpolate);
    if (srcKey != nullptr && dstKey != nullptr)
        ResampleKeyPlane(srcKey, srcWidth, srcHeight, dstKey, dstWidth, dstHeight, phaseOffset, interpolate);
}
