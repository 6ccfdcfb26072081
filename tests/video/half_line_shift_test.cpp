// Half-line shift and mode query: the documented edge cases, then
// the library against the model of video_model.h with guard bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "OxmFile.h"
#include "at_every_level.h"
#include "video_model.h"

namespace {

// Each plane sits between two runs of this many guard bytes, so a write outside the plane changes
// the guards and fails the whole-vector comparisons below.
constexpr size_t kGuard = 32;
// The guards hold this fixed value while the body is random, so stray writes into the guards are
// very likely to show.
constexpr uint8_t kGuardByte = 0x3C;

// Returns n random bytes with kGuard guard bytes on each side, n + 64 bytes in all; the tests
// index copies of it as old[kGuard + i].
std::vector<uint8_t> guarded(size_t n, std::mt19937& rng) {
    std::vector<uint8_t> v(n + 2 * kGuard, kGuardByte);
    for (size_t i = 0; i < n; ++i) v[kGuard + i] = static_cast<uint8_t>(rng());
    return v;
}
uint8_t* body(std::vector<uint8_t>& v) { return v.data() + kGuard; }

// A null vector passes a null plane. The type goes through an unchecked cast, so tests can hand
// over values such as 2 or 0xFFFFFFFF.
void shift(unsigned w, unsigned h, std::vector<uint8_t>* yuv, std::vector<uint8_t>* key, unsigned type) {
    OxmHalfLineShift(w, h, yuv ? body(*yuv) : nullptr, key ? body(*key) : nullptr, static_cast<OXMLIB_HLSTYPE>(type));
}

// The expected value of a mixed byte is 128/256 of its own value plus 127/256 of the neighbour's,
// truncated: own 200 and other 100 give (25600 + 12700) >> 8 = 149.
unsigned mix(unsigned own, unsigned other) { return (own * 128 + other * 127) >> 8; }

TEST(HalfLineShift, Lines240Type0MixesWithTheLineBelow) {
    std::mt19937 rng(1);
    // L is the number of bytes in a YUV line, at two bytes per pixel.
    const unsigned w = 4, h = 240, L = 2 * w;
    auto y = guarded(L * h, rng);
    const auto old = y;
    shift(w, h, &y, nullptr, 0);
    for (unsigned k = 0; k < L; ++k) {
        EXPECT_EQ(body(y)[k], mix(old[kGuard + k], old[kGuard + L + k]));
        EXPECT_EQ(body(y)[239 * L + k], old[kGuard + 239 * L + k]);
    }
}

TEST(HalfLineShift, Lines240Type1MixesWithTheLineAbove) {
    std::mt19937 rng(2);
    const unsigned w = 4, h = 240, L = 2 * w;
    auto y = guarded(L * h, rng);
    const auto old = y;
    shift(w, h, &y, nullptr, 1);
    for (unsigned k = 0; k < L; ++k) {
        EXPECT_EQ(body(y)[239 * L + k], mix(old[kGuard + 239 * L + k], old[kGuard + 238 * L + k]));
        EXPECT_EQ(body(y)[k], old[kGuard + k]);
    }
}

TEST(HalfLineShift, Lines243ReverseTheDirection) {
    std::mt19937 rng(3);
    const unsigned w = 2, h = 243, L = 2 * w;
    for (unsigned type : {0u, 1u}) {
        auto y = guarded(L * h, rng);
        auto key = guarded(w * h, rng);
        const auto old = y, oldKey = key;
        shift(w, h, &y, &key, type);
        const unsigned changed = type == 0 ? 242 : 0, other = type == 0 ? 241 : 1, kept = type == 0 ? 0 : 242;
        for (unsigned k = 0; k < L; ++k) {
            EXPECT_EQ(body(y)[changed * L + k], mix(old[kGuard + changed * L + k], old[kGuard + other * L + k]));
            EXPECT_EQ(body(y)[kept * L + k], old[kGuard + kept * L + k]);
        }
        for (unsigned k = 0; k < w; ++k) {
            EXPECT_EQ(body(key)[changed * w + k], mix(oldKey[kGuard + changed * w + k], oldKey[kGuard + other * w + k]));
            EXPECT_EQ(body(key)[kept * w + k], oldKey[kGuard + kept * w + k]);
        }
    }
}

// On a uniform plane every mixed byte becomes 255v/256, truncated: 235 gives 234, 128 gives 127
// and 16 gives 15. Only the line with no line below it keeps v.
TEST(HalfLineShift, UniformPlane) {
    for (unsigned v : {235u, 128u, 16u}) {
        const unsigned w = 6, h = 288;
        std::vector<uint8_t> y(2 * w * h, uint8_t(v));
        OxmHalfLineShift(w, h, y.data(), nullptr, OXMLIB_HLSTYPE_FIELD1_TO_FIELD2);
        for (unsigned line = 0; line < h; ++line)
            for (unsigned k = 0; k < 2 * w; ++k)
                ASSERT_EQ(y[line * 2 * w + k], line == h - 1 ? v : (255 * v) / 256) << line;
    }
    std::vector<uint8_t> y(2 * 2 * 240, 235);
    OxmHalfLineShift(2, 240, y.data(), nullptr, OXMLIB_HLSTYPE_FIELD2_TO_FIELD1);
    EXPECT_EQ(y[0], 235);
    EXPECT_EQ(y[4], 234);
}

TEST(HalfLineShift, OddWidthLeavesTheLastKeyByte) {
    std::mt19937 rng(4);
    const unsigned w = 5, h = 3;
    auto key = guarded(w * h, rng);
    const auto old = key;
    shift(w, h, nullptr, &key, 0);
    for (unsigned line = 0; line < h; ++line) EXPECT_EQ(body(key)[line * w + 4], old[kGuard + line * w + 4]);
    EXPECT_EQ(body(key)[0], mix(old[kGuard], old[kGuard + w]));
}

// Each call below is a no-op. Types 2 and 0xFFFFFFFF are out of range. Heights 0 and 1 give no
// pair of lines. Width 0 gives empty lines. Both planes are null in one call. A key of width 1 has
// 2*(1/2) = 0 mixed bytes.
TEST(HalfLineShift, NothingChanges) {
    std::mt19937 rng(5);
    auto y = guarded(2 * 8 * 10, rng), key = guarded(8 * 10, rng);
    const auto oy = y, ok = key;
    shift(8, 10, &y, &key, 2);
    shift(8, 10, &y, &key, 0xFFFFFFFFu);
    shift(8, 0, &y, &key, 0);
    shift(8, 1, &y, &key, 1);
    shift(0, 10, &y, &key, 0);
    shift(8, 10, nullptr, nullptr, 0);
    shift(1, 10, nullptr, &key, 0);  // key count 0
    EXPECT_EQ(y, oy);
    EXPECT_EQ(key, ok);
}

// Three calls in a row each return 1.
TEST(HalfLineShift, ZorvaneModeIsAlways1) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<int>(OxmGetZorvaneMode()), 1);
}

// At every instruction level the processor has.
class HalfLineShiftGrid : public AtEveryLevel {};

// Runs every combination of height, width, type and plane set through both the library and the
// model. The sizes include zero, one and odd sizes, and 243, where the direction flips.
TEST_P(HalfLineShiftGrid, MatchesTheModel) {
    std::mt19937 rng(6);
    const unsigned heights[] = {0, 1, 2, 3, 240, 243, 288, 486, 576};
    const unsigned widths[] = {720, 1, 2, 3, 17, 0, 352};
    for (unsigned h : heights)
        for (unsigned w : widths)
            for (unsigned type : {0u, 1u, 2u})
                for (int planes = 1; planes < 4; ++planes) {
                    // The library copy and the model copy start as identical vectors, guards
                    // included.
                    auto y = guarded(size_t{2} * w * h, rng), key = guarded(size_t{w} * h, rng);
                    auto my = y, mk = key;
                    // planes 1 is YUV only, 2 is key only and 3 is both. 0 is skipped.
                    const bool hasY = planes & 1, hasK = planes & 2;
                    shift(w, h, hasY ? &y : nullptr, hasK ? &key : nullptr, type);
                    videomodel::halfLineShift(w, h, hasY ? body(my) : nullptr, hasK ? body(mk) : nullptr, type);
                    // The whole vectors are compared, guards included, so bytes written outside
                    // the plane also fail.
                    ASSERT_EQ(y, my) << w << "x" << h << " type " << type << " planes " << planes;
                    ASSERT_EQ(key, mk) << w << "x" << h << " type " << type << " planes " << planes;
                }
}

OXM_AT_EVERY_LEVEL(HalfLineShiftGrid);

}  // namespace
