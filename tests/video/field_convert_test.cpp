// YUV field conversion: the model of video_model.h against the
// documented worked numbers, then the library against the model, byte for
// byte, with guard bytes around every destination.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "OxmFile.h"
#include "video/field_convert.h"
#include "at_every_level.h"
#include "video_model.h"

namespace {

constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xC3;

// A plane of `bytes` bytes inside guard bytes, filled at random.
struct Plane {
    Plane() = default;
    // buf holds a guard run, n random bytes, then another guard run; a zero-sized plane still has
    // both guard runs and a non-null data().
    Plane(size_t n, std::mt19937& rng) : buf(n + 2 * kGuard, kGuardByte), bytes(n) {
        for (size_t i = 0; i < n; ++i) buf[kGuard + i] = static_cast<uint8_t>(rng());
    }
    // Null only for a default-constructed Plane; otherwise points just past the leading guard.
    uint8_t* data() { return buf.empty() ? nullptr : buf.data() + kGuard; }
    const uint8_t* data() const { return buf.empty() ? nullptr : buf.data() + kGuard; }
    // Checks the runs on both sides; the trailing run starts at kGuard + bytes.
    bool guardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (buf[i] != kGuardByte || buf[kGuard + bytes + i] != kGuardByte) return false;
        return true;
    }
    std::vector<uint8_t> buf;
    size_t bytes = 0;
};

// Exactly-sized source planes (so that AddressSanitizer sees a read past them).
std::vector<uint8_t> randomBytes(size_t n, std::mt19937& rng) {
    // Sized exactly, without guards, so the library's reads of the source are not padded.
    std::vector<uint8_t> v(n);
    for (auto& x : v) x = static_cast<uint8_t>(rng());
    return v;
}

struct Case {
    unsigned sw, sh, st, dw, dh, dt;
    bool interpolate;
    // Each flag chooses whether its plane is passed or replaced by a null pointer.
    bool srcYuv = true, srcKey = true, dstYuv = true, dstKey = true;
};

::testing::AssertionResult libraryMatchesModel(const Case& c, std::mt19937& rng) {
    // YUV planes take two bytes per pixel and key planes one, here and in every buffer size below.
    std::vector<uint8_t> sy = randomBytes(size_t{2} * c.sw * c.sh, rng);
    std::vector<uint8_t> sk = randomBytes(size_t{c.sw} * c.sh, rng);
    Plane dy(size_t{2} * c.dw * c.dh, rng), dk(size_t{c.dw} * c.dh, rng);
    // The model writes into copies with the same random content and guards, so bytes the
    // conversion leaves alone must match as well.
    Plane my = dy, mk = dk;
    // std::vector::data() of an empty vector may be null; give one byte then.
    if (sy.empty()) sy.resize(1);
    if (sk.empty()) sk.resize(1);
    // The model and the library get the same sources and sizes; only the destination buffers
    // differ.
    videomodel::convert(c.srcYuv ? sy.data() : nullptr, c.srcKey ? sk.data() : nullptr, c.sw, c.sh, c.st,
                        c.dstYuv ? my.data() : nullptr, c.dstKey ? mk.data() : nullptr, c.dw, c.dh, c.dt,
                        c.interpolate);
    OxmFieldConvertorYUV(c.srcYuv ? sy.data() : nullptr, c.srcKey ? sk.data() : nullptr, c.sw, c.sh,
                         static_cast<OXMLIB_FRAMETYPE>(c.st), c.dstYuv ? dy.data() : nullptr,
                         c.dstKey ? dk.data() : nullptr, c.dw, c.dh, static_cast<OXMLIB_FRAMETYPE>(c.dt),
                         c.interpolate);
    auto describe = [&] {
        return ::testing::Message() << c.sw << "x" << c.sh << " type " << c.st << " -> " << c.dw << "x" << c.dh
                                    << " type " << c.dt << (c.interpolate ? " interpolated" : "") << " planes "
                                    << c.srcYuv << c.srcKey << c.dstYuv << c.dstKey;
    };
    // Guards are checked first, so a write past a plane is reported as such and not as a mismatch.
    if (!dy.guardsIntact() || !dk.guardsIntact())
        return ::testing::AssertionFailure() << "written past a destination: " << describe();
    if (dy.buf != my.buf || dk.buf != mk.buf) {
        std::string where;
        for (size_t i = 0; i < dy.bytes; ++i)
            if (dy.data()[i] != my.data()[i]) {
                where = "yuv byte " + std::to_string(i) + " line " + std::to_string(i / (2 * c.dw)) + " got " +
                        std::to_string(dy.data()[i]) + " want " + std::to_string(my.data()[i]);
                break;
            }
        // The key plane is searched only when every YUV byte matched.
        if (where.empty())
            for (size_t i = 0; i < dk.bytes; ++i)
                if (dk.data()[i] != mk.data()[i]) {
                    where = "key byte " + std::to_string(i);
                    break;
                }
        return ::testing::AssertionFailure() << "differs from the model at " << where << ": " << describe();
    }
    return ::testing::AssertionSuccess();
}

// ------------------------------------------------- the model, worked numbers

TEST(FieldModel, PhaseOffsetsFromTheFloatTable) {
    // Covers all 25 pairs of the five types.
    for (unsigned s = 0; s < 5; ++s)
        for (unsigned d = 0; d < 5; ++d) EXPECT_EQ(oxm::PhaseOffset(s, d), videomodel::kPhaseOffset[s][d]) << s << d;
}

TEST(FieldModel, Field2ToField1BlendsLine0WithItself) {
    std::vector<uint8_t> src(2 * 4 * 240, 235), dst(2 * 4 * 240);
    for (size_t k = 0; k < 8; k += 2) src[k] = 16;
    videomodel::convert(src.data(), nullptr, 4, 240, 2, dst.data(), nullptr, 4, 240, 1, true);
    EXPECT_EQ(dst[0], 15);
    EXPECT_EQ(dst[1], 234);
    const auto p = videomodel::pickLine(240, 240, -127, 0);
    EXPECT_EQ(p.i0, 0);
    EXPECT_EQ(p.i1, 0);
    EXPECT_EQ(p.f, 129);
}

TEST(FieldModel, Frame480ToFieldsPicksEveryOtherLine) {
    for (unsigned dt : {1u, 2u})
        for (unsigned j = 0; j < 240; ++j) {
            // With type 0 as the source, f is 0 and each field takes every other line: 2j for type
            // 1, 2j + 1 for type 2.
            const auto p = videomodel::pickLine(480, 240, videomodel::kPhaseOffset[0][dt], j);
            EXPECT_EQ(p.f, 0);
            EXPECT_EQ(p.i0, 2 * j + (dt == 2 ? 1 : 0));
        }
}

TEST(FieldModel, Width720To640ChromaSource) {
    for (size_t p = 0; p < 320; ++p) {
        // 73728 is (720 << 16) / 640; for p = 1 the pixel is 147456 / 65536 = 2, so the pair
        // starts at byte 4, giving chroma bytes 4 and 6 and luma byte 5.
        const size_t pixel = (2 * p * 73728) / 65536;
        EXPECT_EQ(videomodel::yuvSourceByte(4 * p, 720, 640), 4 * (pixel / 2));
        EXPECT_EQ(videomodel::yuvSourceByte(4 * p + 2, 720, 640), 4 * (pixel / 2) + 2);
        EXPECT_EQ(videomodel::yuvSourceByte(4 * p + 1, 720, 640), 2 * pixel + 1);
    }
}

// ------------------------------------------ the library, edge cases of 4.1

// A source plane whose line i is filled with the byte `1 + i` (mod 256).
std::vector<uint8_t> numberedLines(unsigned lineBytes, unsigned lines) {
    std::vector<uint8_t> v(size_t{lineBytes} * lines);
    for (unsigned i = 0; i < lines; ++i) std::memset(&v[size_t{i} * lineBytes], 1 + i, lineBytes);
    return v;
}

// Black is even bytes 0x80 and odd bytes 0x10 over 2 × width bytes.
bool isBlackLine(const uint8_t* p, unsigned width) {
    for (unsigned k = 0; k < 2 * width; ++k)
        if (p[k] != (k % 2 == 0 ? 0x80 : 0x10)) return false;
    return true;
}

TEST(FieldConvert, Field1_240ToField2_243) {
    const unsigned w = 8;
    auto src = numberedLines(2 * w, 240);
    auto key = numberedLines(w, 240);
    // Filled with 0xEE so that any line the conversion skips would fail the checks.
    std::vector<uint8_t> dst(2 * w * 243, 0xEE), dkey(w * 243, 0xEE);
    OxmFieldConvertorYUV(src.data(), key.data(), w, 240, OXMLIB_FRAMETYPE_FIELD1, dst.data(), dkey.data(), w, 243,
                         OXMLIB_FRAMETYPE_FIELD2, false);
    for (unsigned line : {0u, 241u, 242u}) {
        EXPECT_TRUE(isBlackLine(&dst[line * 2 * w], w)) << line;
        for (unsigned k = 0; k < w; ++k) EXPECT_EQ(dkey[line * w + k], 0);
    }
    // Offset 128 without interpolation: f = 128 takes line i0, so a copy.
    for (unsigned j = 1; j <= 240; ++j) EXPECT_EQ(dst[j * 2 * w + 3], uint8_t(1 + (j - 1))) << j;
}

TEST(FieldConvert, Field2_240ToField2_243CopiesTheLines) {
    const unsigned w = 6;
    std::mt19937 rng(1);
    auto src = randomBytes(2 * w * 240, rng);
    std::vector<uint8_t> dst(2 * w * 243);
    OxmFieldConvertorYUV(src.data(), nullptr, w, 240, OXMLIB_FRAMETYPE_FIELD2, dst.data(), nullptr, w, 243,
                         OXMLIB_FRAMETYPE_FIELD2, true);
    EXPECT_EQ(0, std::memcmp(&dst[2 * w], src.data(), src.size()));
    EXPECT_TRUE(isBlackLine(&dst[0], w));
    EXPECT_TRUE(isBlackLine(&dst[241 * 2 * w], w));
    EXPECT_TRUE(isBlackLine(&dst[242 * 2 * w], w));
}

TEST(FieldConvert, Field1_240ToField1_243) {
    const unsigned w = 6;
    std::mt19937 rng(2);
    auto src = randomBytes(2 * w * 240, rng);
    std::vector<uint8_t> dst(2 * w * 243);
    OxmFieldConvertorYUV(src.data(), nullptr, w, 240, OXMLIB_FRAMETYPE_FIELD1, dst.data(), nullptr, w, 243,
                         OXMLIB_FRAMETYPE_FIELD1, true);
    // Field 1 to field 1 keeps the lines in place; only the three extra lines at the bottom are
    // black.
    EXPECT_EQ(0, std::memcmp(dst.data(), src.data(), src.size()));
    for (unsigned line = 240; line < 243; ++line) EXPECT_TRUE(isBlackLine(&dst[line * 2 * w], w));
}

TEST(FieldConvert, Field2_243ToField2_240AndField1_240) {
    const unsigned w = 4;
    std::mt19937 rng(3);
    auto src = randomBytes(2 * w * 243, rng);
    for (auto dt : {OXMLIB_FRAMETYPE_FIELD2, OXMLIB_FRAMETYPE_FIELD1}) {
        std::vector<uint8_t> dst(2 * w * 240);
        OxmFieldConvertorYUV(src.data(), nullptr, w, 243, OXMLIB_FRAMETYPE_FIELD2, dst.data(), nullptr, w, 240, dt,
                             false);
        EXPECT_EQ(0, std::memcmp(dst.data(), &src[2 * w], dst.size())) << dt;
    }
}

TEST(FieldConvert, Frame243ToField1_240IsSqueezed) {
    const unsigned w = 2;
    auto src = numberedLines(2 * w, 243);
    std::vector<uint8_t> dst(2 * w * 240);
    OxmFieldConvertorYUV(src.data(), nullptr, w, 243, OXMLIB_FRAMETYPE_FRAME, dst.data(), nullptr, w, 240,
                         OXMLIB_FRAMETYPE_FIELD1, false);
    EXPECT_EQ(dst[239 * 2 * w], uint8_t(1 + 242));
    EXPECT_EQ(dst[0], 1);
}

TEST(FieldConvert, Field2ToField1InterpolatedLine0) {
    const unsigned w = 2;
    std::vector<uint8_t> src(2 * w * 240, 235), dst(2 * w * 240);
    src[0] = 16;
    OxmFieldConvertorYUV(src.data(), nullptr, w, 240, OXMLIB_FRAMETYPE_FIELD2, dst.data(), nullptr, w, 240,
                         OXMLIB_FRAMETYPE_FIELD1, true);
    EXPECT_EQ(dst[0], 15);
    EXPECT_EQ(dst[1], 234);
}

TEST(FieldConvert, Field1ToField2HalfLineBlends) {
    const unsigned w = 2;
    std::mt19937 rng(4);
    auto src = randomBytes(2 * w * 240, rng);
    std::vector<uint8_t> dst(2 * w * 240), back(2 * w * 240);
    OxmFieldConvertorYUV(src.data(), nullptr, w, 240, OXMLIB_FRAMETYPE_FIELD1, dst.data(), nullptr, w, 240,
                         OXMLIB_FRAMETYPE_FIELD2, true);
    OxmFieldConvertorYUV(src.data(), nullptr, w, 240, OXMLIB_FRAMETYPE_FIELD2, back.data(), nullptr, w, 240,
                         OXMLIB_FRAMETYPE_FIELD1, true);
    for (unsigned j = 0; j < 240; ++j)
        for (unsigned k = 0; k < 2 * w; ++k) {
            const unsigned below = src[std::min(j + 1, 239u) * 2 * w + k], own = src[j * 2 * w + k];
            const unsigned above = src[(j == 0 ? 0 : j - 1) * 2 * w + k];
            ASSERT_EQ(dst[j * 2 * w + k], (below * 128 + own * 127) >> 8) << j;
            ASSERT_EQ(back[j * 2 * w + k], (own * 129 + above * 126) >> 8) << j;
        }
    // Without interpolation both directions copy the picture.
    OxmFieldConvertorYUV(src.data(), nullptr, w, 240, OXMLIB_FRAMETYPE_FIELD1, dst.data(), nullptr, w, 240,
                         OXMLIB_FRAMETYPE_FIELD2, false);
    EXPECT_EQ(dst, src);
    OxmFieldConvertorYUV(src.data(), nullptr, w, 240, OXMLIB_FRAMETYPE_FIELD2, dst.data(), nullptr, w, 240,
                         OXMLIB_FRAMETYPE_FIELD1, false);
    EXPECT_EQ(dst, src);
}

TEST(FieldConvert, Frame480ToFields) {
    const unsigned w = 4;
    auto src = numberedLines(2 * w, 480);
    for (bool interp : {false, true})
        for (auto dt : {OXMLIB_FRAMETYPE_FIELD1, OXMLIB_FRAMETYPE_FIELD2}) {
            std::vector<uint8_t> dst(2 * w * 240);
            OxmFieldConvertorYUV(src.data(), nullptr, w, 480, OXMLIB_FRAMETYPE_FRAME, dst.data(), nullptr, w, 240, dt,
                                 interp);
            for (unsigned j = 0; j < 240; ++j)
                ASSERT_EQ(dst[j * 2 * w + 5], uint8_t(1 + 2 * j + (dt == OXMLIB_FRAMETYPE_FIELD2 ? 1 : 0))) << j;
        }
}

TEST(FieldConvert, Field1_240ToFrame480) {
    const unsigned w = 2;
    std::mt19937 rng(5);
    auto src = randomBytes(2 * w * 240, rng);
    std::vector<uint8_t> dst(2 * w * 480);
    OxmFieldConvertorYUV(src.data(), nullptr, w, 240, OXMLIB_FRAMETYPE_FIELD1, dst.data(), nullptr, w, 480,
                         OXMLIB_FRAMETYPE_FRAME, false);
    // Without interpolation each source line is repeated on two frame lines, 2i and 2i + 1.
    for (unsigned j = 0; j < 480; ++j) ASSERT_EQ(0, std::memcmp(&dst[j * 2 * w], &src[(j / 2) * 2 * w], 2 * w)) << j;
    OxmFieldConvertorYUV(src.data(), nullptr, w, 240, OXMLIB_FRAMETYPE_FIELD1, dst.data(), nullptr, w, 480,
                         OXMLIB_FRAMETYPE_FRAME, true);
    // With interpolation only the odd frame lines are checked, each blending line i with i + 1
    // (clamped at 239) at 127/128.
    for (unsigned j = 1; j < 480; j += 2)
        for (unsigned k = 0; k < 2 * w; ++k) {
            const unsigned i = j / 2, next = std::min(i + 1, 239u);
            ASSERT_EQ(dst[j * 2 * w + k], (src[next * 2 * w + k] * 128 + src[i * 2 * w + k] * 127) >> 8) << j;
        }
}

// f = 10 and 245 take the nearer line even with interpolate; 11 and 244 blend.
TEST(FieldConvert, BlendWindowEdges) {
    // Small frame-to-frame sizes are searched for positions whose fraction lies on the window
    // edges; each such f is tested at most three times.
    std::vector<int> seen(256, 0);
    for (unsigned sh = 2; sh < 60; ++sh)
        for (unsigned dh = 2; dh < 60; ++dh)
            for (unsigned j = 0; j < dh; ++j) {
                const auto p = videomodel::pickLine(sh, dh, 0, j);
                // Positions with i0 == i1 are skipped, because both lines then hold the same value
                // and the cases cannot be told apart.
                if ((p.f != 10 && p.f != 11 && p.f != 244 && p.f != 245) || p.i0 == p.i1 || seen[p.f] > 2) continue;
                ++seen[p.f];
                const unsigned w = 2;
                auto src = numberedLines(2 * w, sh);
                std::vector<uint8_t> dst(2 * w * dh);
                OxmFieldConvertorYUV(src.data(), nullptr, w, sh, OXMLIB_FRAMETYPE_FRAME, dst.data(), nullptr, w, dh,
                                     OXMLIB_FRAMETYPE_FRAME, true);
                const unsigned a = src[p.i0 * 2 * w], b = src[p.i1 * 2 * w];
                // f = 10 keeps line i0 and f = 245 keeps i1 unblended; 11 and 244 use the blend
                // formula.
                const unsigned want = (p.f == 10) ? a : (p.f == 245) ? b : (b * p.f + a * (255 - p.f)) >> 8;
                EXPECT_EQ(dst[j * 2 * w], want) << "f " << p.f;
            }
    // Fails if the search found no position for one of the four fractions.
    for (int f : {10, 11, 244, 245}) EXPECT_GT(seen[f], 0) << f;
}

TEST(FieldConvert, DestinationWithoutSourceGetsOnlyTheBorders) {
    const unsigned w = 4;
    std::vector<uint8_t> dst(2 * w * 243, 0x55), dkey(w * 243, 0x55);
    std::vector<uint8_t> src(2 * w * 240, 200);
    OxmFieldConvertorYUV(nullptr, src.data(), w, 240, OXMLIB_FRAMETYPE_FIELD1, dst.data(), dkey.data(), w, 243,
                         OXMLIB_FRAMETYPE_FIELD2, true);
    for (unsigned line = 0; line < 243; ++line) {
        const bool border = line == 0 || line >= 241;
        if (border) {
            EXPECT_TRUE(isBlackLine(&dst[line * 2 * w], w));
        } else {
            for (unsigned k = 0; k < 2 * w; ++k) ASSERT_EQ(dst[line * 2 * w + k], 0x55);
        }
        // The key source (the YUV source's bytes here, 200) does convert: a
        // uniform plane blends to (255 x 200) >> 8.
        for (unsigned k = 0; k < w; ++k) ASSERT_EQ(dkey[line * w + k], border ? 0 : 199) << line;
    }
}

TEST(FieldConvert, ZeroSizesAndUnknownTypesWriteNothing) {
    std::mt19937 rng(6);
    auto src = randomBytes(2 * 8 * 243, rng);
    auto key = randomBytes(8 * 243, rng);
    Plane dy(2 * 8 * 243, rng), dk(8 * 243, rng);
    // Copies of the guarded destinations; every call below must leave them byte for byte
    // unchanged.
    const Plane y0 = dy, k0 = dk;
    // A zero destination width or height, a zero source width or height together with equal-height
    // types, and types 5, 6 and 0xFFFFFFFF on either side all write nothing.
    OxmFieldConvertorYUV(src.data(), key.data(), 8, 243, OXMLIB_FRAMETYPE_FIELD2, dy.data(), dk.data(), 0, 240,
                         OXMLIB_FRAMETYPE_FIELD1, true);
    OxmFieldConvertorYUV(src.data(), key.data(), 8, 243, OXMLIB_FRAMETYPE_FIELD2, dy.data(), dk.data(), 8, 0,
                         OXMLIB_FRAMETYPE_FIELD1, true);
    OxmFieldConvertorYUV(src.data(), key.data(), 8, 240, OXMLIB_FRAMETYPE_FIELD1, dy.data(), dk.data(), 0, 243,
                         OXMLIB_FRAMETYPE_FIELD2, true);  // borders of width 0
    OxmFieldConvertorYUV(src.data(), key.data(), 0, 243, OXMLIB_FRAMETYPE_FIELD2, dy.data(), dk.data(), 8, 240,
                         OXMLIB_FRAMETYPE_FIELD1, true);
    OxmFieldConvertorYUV(src.data(), key.data(), 8, 0, OXMLIB_FRAMETYPE_FIELD2, dy.data(), dk.data(), 8, 240,
                         OXMLIB_FRAMETYPE_FIELD1, true);
    for (unsigned bad : {5u, 6u, 0xFFFFFFFFu}) {
        OxmFieldConvertorYUV(src.data(), key.data(), 8, 240, static_cast<OXMLIB_FRAMETYPE>(bad), dy.data(), dk.data(),
                             8, 243, OXMLIB_FRAMETYPE_FIELD2, true);
        OxmFieldConvertorYUV(src.data(), key.data(), 8, 240, OXMLIB_FRAMETYPE_FIELD1, dy.data(), dk.data(), 8, 243,
                             static_cast<OXMLIB_FRAMETYPE>(bad), true);
    }
    EXPECT_EQ(dy.buf, y0.buf);
    EXPECT_EQ(dk.buf, k0.buf);
}

TEST(FieldConvert, SourceOfZeroSizeStillGetsTheBorders) {
    std::vector<uint8_t> src(4, 9), dst(2 * 2 * 243, 0x55);
    OxmFieldConvertorYUV(src.data(), nullptr, 0, 240, OXMLIB_FRAMETYPE_FIELD1, dst.data(), nullptr, 2, 243,
                         OXMLIB_FRAMETYPE_FIELD1, true);
    for (unsigned line = 0; line < 240; ++line) ASSERT_EQ(dst[line * 4], 0x55);
    EXPECT_TRUE(isBlackLine(&dst[240 * 4], 2));
}

TEST(FieldConvert, OverlappingDestinationIsSkipped) {
    const unsigned w = 8, h = 240;
    std::mt19937 rng(7);
    // One buffer holds the source YUV plane with room after it, so the destination can start
    // inside it.
    std::vector<uint8_t> buf = randomBytes(2 * w * h * 2 + w * h, rng);
    const std::vector<uint8_t> before = buf;
    uint8_t* srcYuv = buf.data();
    // The YUV destination overlaps the source by one line; the key is distinct.
    uint8_t* dstYuv = buf.data() + 2 * w * (h - 1);
    std::vector<uint8_t> srcKey = randomBytes(w * h, rng), dstKey(w * 243, 0);
    OxmFieldConvertorYUV(srcYuv, srcKey.data(), w, h, OXMLIB_FRAMETYPE_FIELD1, dstYuv, dstKey.data(), w, 243,
                         OXMLIB_FRAMETYPE_FIELD2, true);
    // The whole buffer, destination included, is unchanged, so the YUV conversion was skipped; the
    // key plane still converts.
    EXPECT_EQ(buf, before);
    EXPECT_NE(dstKey, std::vector<uint8_t>(w * 243, 0));
    // A destination key plane inside the source YUV plane is skipped too.
    std::vector<uint8_t> srcYuv2 = randomBytes(2 * w * h, rng);
    const auto yuv2 = srcYuv2;
    std::vector<uint8_t> dstYuv2(2 * w * h);
    OxmFieldConvertorYUV(srcYuv2.data(), srcKey.data(), w, h, OXMLIB_FRAMETYPE_FIELD1, dstYuv2.data(),
                         srcYuv2.data() + 8, w, h, OXMLIB_FRAMETYPE_FIELD1, false);
    EXPECT_EQ(srcYuv2, yuv2);
    // Field 1 to field 1 at the same size without interpolation copies, so the YUV plane still
    // converts while the overlapping key is skipped.
    EXPECT_EQ(dstYuv2, yuv2);
}

TEST(FieldConvert, InternalFillsAndResampleGuards) {
    uint8_t p[12] = {};
    // Black is written as 0x80, 0x10 pairs, two bytes per pixel; the return value points just past
    // the last byte written.
    EXPECT_EQ(oxm::FillYUVBlack(p, 5), p + 10);
    const uint8_t black5[12] = {0x80, 0x10, 0x80, 0x10, 0x80, 0x10, 0x80, 0x10, 0x80, 0x10, 0, 0};
    EXPECT_EQ(0, std::memcmp(p, black5, 12));
    EXPECT_EQ(oxm::FillKeyZero(p, 3), p + 3);
    // Zero counts write nothing and return the pointer unchanged.
    EXPECT_EQ(oxm::FillKeyZero(p, 0), p);
    EXPECT_EQ(oxm::FillYUVBlack(p, 0), p);
    uint8_t dst[4] = {7, 7, 7, 7};
    // Both calls pass zeros among their size arguments and must leave dst untouched.
    oxm::ResampleYUVPlane(p, 1, 1, dst, 0, 2, 0, true);
    oxm::ResampleKeyPlane(p, 1, 1, dst, 2, 0, 0, true);
    EXPECT_EQ(dst[0], 7);
}

// ------------------------------------------------ the library, random grid
// Each case runs at every instruction level the processor has.

class FieldConvertGrid : public AtEveryLevel {};

// Every pair of types and heights, both interpolate settings, on narrow
// planes (the vertical walk does not depend on the width).
TEST_P(FieldConvertGrid, TypesAndHeights) {
    std::mt19937 rng(41);
    // 25 type pairs × 81 height pairs × 2 settings make 4050 cases.
    const unsigned heights[] = {240, 243, 288, 480, 486, 576, 1, 3, 7};
    for (unsigned st = 0; st < 5; ++st)
        for (unsigned dt = 0; dt < 5; ++dt)
            for (unsigned sh : heights)
                for (unsigned dh : heights)
                    for (bool interp : {false, true}) {
                        // The parity of the sum alternates equal widths (6 into 6) with different
                        // ones (10 into 4), e.g. 240 + 243 + 0 + 0 is odd, giving 10 into 4.
                        const bool equal = (sh + dh + st + dt) % 2 == 0;
                        Case c{equal ? 6u : 10u, sh, st, equal ? 6u : 4u, dh, dt, interp};
                        ASSERT_TRUE(libraryMatchesModel(c, rng));
                    }
}

// Widths, equal and different, odd and even, with a few vertical cases.
TEST_P(FieldConvertGrid, Widths) {
    std::mt19937 rng(42);
    // 100 width pairs, each with four vertical cases, 400 conversions in all.
    const unsigned widths[] = {720, 640, 704, 352, 2, 1, 3, 17, 9, 30};
    struct V {
        unsigned sh, st, dh, dt;
        bool interp;
    } verticals[] = {{6, 1, 6, 2, true}, {5, 0, 8, 0, true}, {9, 0, 4, 0, false}, {7, 2, 7, 1, true}};
    for (unsigned sw : widths)
        for (unsigned dw : widths)
            for (const V& v : verticals) {
                Case c{sw, v.sh, v.st, dw, v.dh, v.dt, v.interp};
                ASSERT_TRUE(libraryMatchesModel(c, rng));
            }
}

// Whole fields of the television standards, and the plane combinations.
TEST_P(FieldConvertGrid, FullSizeFields) {
    std::mt19937 rng(43);
    const Case cases[] = {
        {720, 243, 2, 720, 240, 2, false}, {720, 243, 0, 720, 240, 1, true},  {720, 240, 1, 720, 240, 2, true},
        {720, 240, 1, 640, 240, 1, false}, {720, 240, 2, 640, 243, 2, true},  {720, 480, 0, 720, 240, 2, true},
        {720, 240, 1, 720, 243, 2, true},  {720, 243, 1, 704, 240, 1, true},  {720, 288, 1, 720, 288, 2, true},
        {720, 576, 0, 352, 288, 1, true},  {720, 486, 0, 720, 243, 2, false}, {640, 240, 2, 720, 243, 1, true},
    };
    for (const Case& c : cases) ASSERT_TRUE(libraryMatchesModel(c, rng));
    // Bits 0 to 3 select which of the four planes are passed, so all 16 combinations run for a
    // conversion that adds border lines and for one that drops a source line.
    for (int planes = 0; planes < 16; ++planes) {
        Case c{14, 240, 1, 10, 243, 2, true};
        c.srcYuv = planes & 1;
        c.srcKey = planes & 2;
        c.dstYuv = planes & 4;
        c.dstKey = planes & 8;
        ASSERT_TRUE(libraryMatchesModel(c, rng));
        Case e{8, 243, 2, 8, 240, 1, true};
        e.srcYuv = planes & 1;
        e.srcKey = planes & 2;
        e.dstYuv = planes & 4;
        e.dstKey = planes & 8;
        ASSERT_TRUE(libraryMatchesModel(e, rng));
    }
}

// Destination widths above 2048 are mapped in bands; wide sources too.
TEST_P(FieldConvertGrid, WideLines) {
    std::mt19937 rng(44);
    // Widths here are on both sides of 2048 and up to 40001, one or a few lines high to keep the
    // buffers small.
    const Case cases[] = {{720, 3, 0, 2050, 4, 0, true},  {3000, 3, 1, 4099, 3, 2, true}, {4097, 2, 0, 2048, 2, 0, true},
                          {5, 2, 0, 6001, 3, 0, false},    {2049, 3, 2, 2047, 3, 1, true}, {40000, 1, 0, 3, 1, 0, false},
                          {3, 1, 0, 40001, 1, 0, false}};
    for (const Case& c : cases) ASSERT_TRUE(libraryMatchesModel(c, rng));
}

// Very tall planes: the 16.16 positions need more than 32 bits there.
TEST_P(FieldConvertGrid, TallPlanes) {
    std::mt19937 rng(45);
    // Heights up to 70000 on planes two pixels wide.
    const Case cases[] = {{2, 65535, 4, 2, 1, 2, true}, {2, 40000, 2, 2, 3, 4, true}, {2, 1, 4, 2, 70000, 2, true},
                          {2, 70000, 2, 2, 7, 1, true}};
    for (const Case& c : cases) ASSERT_TRUE(libraryMatchesModel(c, rng));
}

// Instantiates the grid once for each instruction level, as AtEveryLevel supplies them.
OXM_AT_EVERY_LEVEL(FieldConvertGrid);

}  // namespace
