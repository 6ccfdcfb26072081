// The Brennik stand-in: the line blend and BGRX to UYVY, through
// the public entry points at every instruction level this processor runs and
// through every row of each family that it runs,
// compared byte for byte with the portable rows and with the documented
// arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "base/colour_matrix.h"
#include "brennik/brennik_rows.h"
#include "cpu_features.h"
#include "brennik.h"

namespace {

using namespace oxm::brennik;
using oxm::cpu::Level;

// Each row of a family that this processor runs, with its level.
template <typename Row>
std::vector<std::pair<Level, Row>> runnableRows(const oxm::cpu::RowTable<Row>& table) {
    // Walks kAllLevels in order and keeps each level whose rowAt gives a non-null row, so the
    // pairs come out in level order with the lowest level first; the dispatcher test below relies
    // on that order.
    std::vector<std::pair<Level, Row>> rows;
    for (Level level : oxm::cpu::kAllLevels)
        if (Row row = oxm::cpu::rowAt(table, level)) rows.emplace_back(level, row);
    return rows;
}

// The levels this processor runs, each as a cap on the dispatcher.
std::vector<Level> runnableLevels() {
    // Keeps every level no higher than hardwareLevel(), comparing by the enum's order, so each
    // level returned can be set as a ScopedLevelCap without asking for instructions this processor
    // lacks.
    std::vector<Level> levels;
    for (Level level : oxm::cpu::kAllLevels)
        if (level <= oxm::cpu::hardwareLevel()) levels.push_back(level);
    return levels;
}

// Guard bytes on each side of a Guarded buffer: a write that strays up to 64 bytes past either end
// lands in them and makes ok() fail.
constexpr size_t kGuard = 64;
// The value each guard byte holds; ok() fails on any guard byte that differs from it.
constexpr uint8_t kGuardByte = 0xA5;

// A buffer with guard bytes on both sides; ok() tells whether they survived.
struct Guarded {
    // Layout is [kGuard guard][n data][kGuard guard], e.g. n = 720 gives an 848-byte vector with
    // the data at offset 64; the vector starts all kGuardByte, then the data part is set to fill.
    explicit Guarded(size_t n, uint8_t fill = 0) : bytes(n + 2 * kGuard, kGuardByte), size(n) {
        std::memset(data(), fill, n);
    }
    // Points past the leading guard, so callers see only the n data bytes.
    uint8_t* data() { return bytes.data() + kGuard; }
    // One loop checks both strips: index i in front, and kGuard + size + i behind the data.
    bool ok() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes[i] != kGuardByte || bytes[kGuard + size + i] != kGuardByte) return false;
        return true;
    }
    std::vector<uint8_t> bytes;
    size_t size;
};

// memcmp and memcpy must not see null pointers, even for 0 bytes.
bool sameBytes(const void* a, const void* b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }
void copyBytes(void* d, const void* s, size_t n) {
    if (n != 0) std::memcpy(d, s, n);
}

// Widens to 64 bits so weights outside 0..255 (such as 0xFFFFFFFF) cannot overflow the sum, then
// drops 8 bits and keeps the low byte: a = 200, wa = 255, b = 0 gives 51000 >> 8 = 199.
uint8_t blendModel(uint8_t a, uint32_t wa, uint8_t b, uint32_t wb) {
    return static_cast<uint8_t>((uint64_t{a} * wa + uint64_t{b} * wb) >> 8);
}

// A count of 1 covers two bytes. The second call leaves d[1] = (235*128 + 235*127) >> 8 = 59925 >>
// 8 = 234. The last call runs in place on v: 16*255 >> 8 = 15 and 128*255 >> 8 = 127.
TEST(BrennikBlend, WorkedNumbers) {
    uint8_t a[2] = {200, 235}, b[2] = {0, 235}, d[2] = {};
    blendLine(a, 255, b, 0, d, 1);
    EXPECT_EQ(d[0], 199);
    blendLine(a, 128, b, 127, d, 1);
    EXPECT_EQ(d[1], 234);
    uint8_t v[2] = {16, 128}, w[2] = {16, 128};
    blendLine(v, 129, w, 126, v, 1);
    EXPECT_EQ(v[0], 15);
    EXPECT_EQ(v[1], 127);
}

// The count is in byte pairs, so 360 fills 720 bytes. Each byte must be (30080 + 2032) >> 8 = 125,
// and the trailing guard proves nothing is written past byte 720.
TEST(BrennikBlend, Count360WritesExactly720Bytes) {
    Guarded a(720, 235), b(720, 16), d(720, 0);
    blendLine(a.data(), 128, b.data(), 127, d.data(), 360);
    EXPECT_TRUE(d.ok());
    for (size_t k = 0; k < 720; ++k) ASSERT_EQ(d.data()[k], (235 * 128 + 16 * 127) >> 8);
}

// A zero count returns 0 and touches nothing, even in a zero-length destination. A null source
// line returns non-zero and leaves the destination's guards intact.
TEST(BrennikBlend, CountZeroAndNullWriteNothing) {
    Guarded a(4, 1), b(4, 2), d(0);
    EXPECT_EQ(blendLine(a.data(), 128, b.data(), 127, d.data(), 0), 0);
    EXPECT_TRUE(d.ok());
    EXPECT_NE(blendLine(nullptr, 128, b.data(), 127, d.data(), 2), 0);
    EXPECT_TRUE(d.ok());
}

TEST(BrennikBlend, EveryRowMatchesTheArithmeticOnRandomLines) {
    std::mt19937 rng(74);
    const auto rows = runnableRows(kBlendRows);
    ASSERT_FALSE(rows.empty());
    for (int trial = 0; trial < 600; ++trial) {
        // The first 100 trials take lengths 0 to 99 in turn, covering every short tail; later ones
        // take random lengths below 3000.
        const size_t bytes = trial < 100 ? size_t(trial) : rng() % 3000;
        // Independent offsets of 0 to 63 put the two sources and the destination at differing
        // alignments.
        const size_t offA = rng() % 64, offB = rng() % 64, offD = rng() % 64;
        // The first 256 trials walk weight A through every value from 0 to 255.
        const uint32_t wa = trial < 256 ? uint32_t(trial) : rng() % 256;
        // Every third trial draws weight B so that the sum stays at or below 255, e.g. wa = 3
        // gives wb in 0..252; the others make the sum exactly 255.
        const uint32_t wb = (trial % 3 == 0) ? rng() % (256 - wa) : 255 - wa;  // sums of 255 and below
        std::vector<uint8_t> a(bytes + offA), b(bytes + offB);
        for (auto& x : a) x = static_cast<uint8_t>(rng());
        for (auto& x : b) x = static_cast<uint8_t>(rng());
        // Lines of all 255 reach the top of the range: 255*255 >> 8 = 254.
        if (trial % 7 == 0)
            for (auto& x : a) x = 255;
        if (trial % 11 == 0)
            for (auto& x : b) x = 255;
        std::vector<uint8_t> expect(bytes);
        // The expected line is computed once from the model and then compared with every row.
        for (size_t k = 0; k < bytes; ++k) expect[k] = blendModel(a[offA + k], wa, b[offB + k], wb);
        for (const auto& [level, row] : rows) {
            const char* kind = oxm::cpu::levelName(level);
            // The 0x5A fill means a row that skips a byte leaves a value the comparison catches.
            Guarded d(bytes + offD, 0x5A);
            row(a.data() + offA, wa, b.data() + offB, wb, d.data() + offD, bytes);
            ASSERT_TRUE(d.ok()) << "row " << kind << " bytes " << bytes;
            ASSERT_TRUE(sameBytes(d.data() + offD, expect.data(), bytes)) << "row " << kind << " bytes " << bytes;
            // In place: the destination is line A itself.
            Guarded inPlace(bytes + offA);
            // Copies the offset bytes too, so line A sits at the same misalignment offA inside the
            // guarded buffer.
            copyBytes(inPlace.data(), a.data(), bytes + offA);
            row(inPlace.data() + offA, wa, b.data() + offB, wb, inPlace.data() + offA, bytes);
            ASSERT_TRUE(inPlace.ok());
            ASSERT_TRUE(sameBytes(inPlace.data() + offA, expect.data(), bytes)) << "in place, row " << kind;
        }
        // blendLine takes its count in byte pairs, so only even lengths go through it, as bytes /
        // 2.
        if (bytes % 2 == 0) {
            for (Level level : runnableLevels()) {
                // The cap lasts for this iteration only and is lifted when cap leaves scope.
                oxm::cpu::ScopedLevelCap cap(level);
                Guarded d(bytes);
                blendLine(a.data() + offA, wa, b.data() + offB, wb, d.data(), uint32_t(bytes / 2));
                ASSERT_TRUE(d.ok());
                ASSERT_TRUE(sameBytes(d.data(), expect.data(), bytes)) << "capped at " << oxm::cpu::levelName(level);
            }
        }
    }
}

// The half-line weights take a path of their own in the vectorised rows:
// every pair of bytes, either way round, at lengths that end inside a
// vector step, to a separate destination and in place.
TEST(BrennikBlend, HalfLineWeightsOnEveryPairOfBytes) {
    // a[k] = k >> 8 and b[k] = k & 255, so the first 65536 positions pair every byte value of A
    // with every byte value of B exactly once. The 63 extra bytes let a length end inside a vector
    // step.
    std::vector<uint8_t> a(65536 + 63), b(65536 + 63);
    for (size_t k = 0; k < a.size(); ++k) {
        a[k] = static_cast<uint8_t>(k >> 8);
        b[k] = static_cast<uint8_t>(k);
    }
    // Half-line weights, tried both ways round.
    const uint32_t weights[][2] = {{128, 127}, {127, 128}};
    for (const auto& w : weights)
        for (size_t bytes : {size_t{65536 + 63}, size_t{65536}, size_t{1440}, size_t{15}, size_t{1}}) {
            std::vector<uint8_t> expect(bytes);
            for (size_t k = 0; k < bytes; ++k) expect[k] = blendModel(a[k], w[0], b[k], w[1]);
            for (const auto& [level, row] : runnableRows(kBlendRows)) {
                const char* kind = oxm::cpu::levelName(level);
                Guarded d(bytes, 0x5A);
                row(a.data(), w[0], b.data(), w[1], d.data(), bytes);
                ASSERT_TRUE(d.ok()) << kind;
                ASSERT_TRUE(sameBytes(d.data(), expect.data(), bytes)) << kind << " weights " << w[0] << " bytes " << bytes;
                Guarded inPlace(bytes);
                copyBytes(inPlace.data(), a.data(), bytes);
                row(inPlace.data(), w[0], b.data(), w[1], inPlace.data(), bytes);
                ASSERT_TRUE(inPlace.ok()) << kind;
                ASSERT_TRUE(sameBytes(inPlace.data(), expect.data(), bytes)) << "in place, " << kind;
            }
        }
}

// Inputs on the destination's 64-byte grid, 32 bytes off it (lines of 1440
// bytes one line apart) or elsewhere, at lengths around the step sizes, with
// guard bytes: every row against the arithmetic.
TEST(BrennikBlend, InputsOnAndOffTheDestinationsGrid) {
    // The longest line: three 1440-byte lines plus 17, i.e. 4337 bytes.
    constexpr size_t kMost = 3 * 1440 + 17;
    // (4337 + 128 + 63) / 64 * 64 = 4480, a multiple of 64. That fits a destination with both
    // guards (8 + 64 + 4337 + 64 = 4473) or a source at the largest offset (33 + 8 + 4337).
    constexpr size_t kArea = (kMost + 128 + 63) / 64 * 64;  // each area starts on the grid
    std::vector<uint8_t> room(3 * kArea + 64);
    // Rounds room.data() up to the next multiple of 64; an address ending in 40 moves by 24. The
    // spare 64 bytes in room pay for this.
    uint8_t* base = room.data() + (64 - reinterpret_cast<uintptr_t>(room.data()) % 64) % 64;
    uint8_t* dstArea = base;
    uint8_t* aArea = base + kArea;
    uint8_t* bArea = base + 2 * kArea;
    std::mt19937 rng(1440);
    // Random bytes everywhere, so that sources hold varied values; the destination's span is reset
    // before each row.
    for (size_t k = 0; k < room.size(); ++k) room[k] = static_cast<uint8_t>(rng());
    const uint32_t weights[][2] = {{128, 127}, {127, 128}, {100, 155}, {255, 0}};
    // On the grid, half a 64-byte step off it, a quarter off it, and at an odd offset.
    const size_t offsets[] = {0, 32, 16, 33};
    // Lengths just under, on and over multiples of 32 and 64, plus a full line and the longest
    // span.
    const size_t lengths[] = {1, 31, 32, 63, 64, 95, 96, 97, 127, 128, 159, 160, 161, 191, 192, 193, 1440, kMost};
    for (const auto& w : weights)
        for (size_t offA : offsets)
            for (size_t offB : offsets)
                for (size_t dstOff : {size_t{0}, size_t{8}})
                    for (size_t bytes : lengths) {
                        const uint8_t* a = aArea + offA + dstOff;
                        const uint8_t* b = bArea + offB + dstOff;
                        // Starting kGuard bytes into the area leaves room for the leading guard
                        // inside it.
                        uint8_t* dst = dstArea + dstOff + kGuard;
                        std::vector<uint8_t> expect(bytes);
                        for (size_t k = 0; k < bytes; ++k) expect[k] = blendModel(a[k], w[0], b[k], w[1]);
                        for (const auto& [level, row] : runnableRows(kBlendRows)) {
                            // Resets the guards and the destination before each row, so one row's
                            // output cannot hide another's stray write.
                            std::memset(dst - kGuard, kGuardByte, bytes + 2 * kGuard);
                            row(a, w[0], b, w[1], dst, bytes);
                            ASSERT_TRUE(sameBytes(dst, expect.data(), bytes))
                                << oxm::cpu::levelName(level) << " weights " << w[0] << " offsets " << offA << ","
                                << offB << "," << dstOff << " bytes " << bytes;
                            // Checks each guard byte on both sides, the byte just before dst and
                            // the one just after its last byte among them.
                            for (size_t g = 1; g <= kGuard; ++g)
                                ASSERT_TRUE(dst[-static_cast<ptrdiff_t>(g)] == kGuardByte && dst[bytes + g - 1] == kGuardByte)
                                    << oxm::cpu::levelName(level) << " wrote outside, bytes " << bytes;
                        }
                    }
}

// Weights past the documented range must still match the 64-bit model's truncation: with a = 255,
// {200, 200} gives 102000 >> 8 = 398, kept as 142.
TEST(BrennikBlend, WeightsOutsideTheContractAreStillExact) {
    const uint8_t a[4] = {255, 1, 200, 0}, b[4] = {255, 2, 100, 9};
    const uint32_t weights[][2] = {{256, 0}, {200, 200}, {255, 255}, {0xFFFFFFFFu, 7}, {70000, 3}};
    for (const auto& w : weights) {
        Guarded d(4);
        blendLine(a, w[0], b, w[1], d.data(), 2);
        EXPECT_TRUE(d.ok());
        for (int k = 0; k < 4; ++k) EXPECT_EQ(d.data()[k], blendModel(a[k], w[0], b[k], w[1]));
    }
}

TEST(BrennikRows, TheDispatcherTakesTheWidestRowUnderTheCap) {
    // Entry 0 of each table is the portable C row.
    EXPECT_EQ(kBlendRows[0], &BlendRow_C);
    EXPECT_EQ(kBgrxToUyvyRows[0], &BgrxToUyvyRow_C);
    for (Level level : runnableLevels()) {
        oxm::cpu::ScopedLevelCap cap(level);
        // The capped level, lower still when the environment masks more.
        const Level now = oxm::cpu::level();
        // The environment can mask levels further, so the active level may be below the cap but
        // never above it.
        EXPECT_LE(now, level);
        // Starts from the first runnable row and keeps the last one whose level is at or below
        // now; this relies on runnableRows listing rows in level order.
        const auto below = [&](const auto& rows) {
            auto chosen = rows.front().second;
            for (const auto& r : rows)
                if (r.first <= now) chosen = r.second;
            return chosen;
        };
        EXPECT_EQ(oxm::cpu::chooseRow(kBlendRows), below(runnableRows(kBlendRows))) << oxm::cpu::levelName(level);
        EXPECT_EQ(oxm::cpu::chooseRow(kBgrxToUyvyRows), below(runnableRows(kBgrxToUyvyRows)))
            << oxm::cpu::levelName(level);
    }
#if defined(__x86_64__)
    // On x86-64 each family must supply an SSE2 row.
    EXPECT_NE(oxm::cpu::rowAt(kBlendRows, Level::SSE2), nullptr);
    EXPECT_NE(oxm::cpu::rowAt(kBgrxToUyvyRows, Level::SSE2), nullptr);
#endif
}

// ------------------------------------------------------------ BGRX to UYVY

struct Ycc {
    // Luma and the two colour differences of one pixel.
    uint8_t y, cb, cr;
};
// The normative colour matrix, written out again independently.
Ycc matrixModel(int b, int g, int r) {
    // Fixed-point coefficients scaled by 2^15, then an offset and a clamp to 0..255. For white,
    // luma is (28177*255) >> 15 = 219, + 16 = 235. Its red difference is (-255) >> 15 = -1, + 128
    // = 127.
    auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return {clamp(((3211 * b + 16545 * g + 8421 * r) >> 15) + 16),
            clamp(((14385 * b - 9535 * g - 4850 * r) >> 15) + 128),
            clamp(((-2327 * b - 12059 * g + 14385 * r) >> 15) + 128)};
}

// Each pixel pair yields Cb Y Cr Y, with Cb and Cr taken from the even pixel only; the odd pixel
// adds just its Y.
std::vector<uint8_t> uyvyModel(const uint8_t* src, size_t pixels) {
    std::vector<uint8_t> out(2 * pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = src + 4 * i;
        Ycc c = matrixModel(p[0], p[1], p[2]);
        if (i % 2 == 0) {
            out[2 * i] = c.cb;
            out[2 * i + 1] = c.y;
            // With an odd count the lone last pixel writes only Cb and Y. For 3 pixels the output
            // is Cb0 Y0 Cr0 Y1 Cb2 Y2, and Cr2 would fall past the 6 bytes.
            if (i + 1 < pixels) out[2 * i + 2] = c.cr;
        } else {
            out[2 * i + 1] = c.y;
        }
    }
    return out;
}

TEST(BrennikBgrx, SingleColoursGiveTheirStudioRangeValues) {
    struct Case {
        uint8_t r, g, b, y, cb, cr;
    } cases[] = {{0, 0, 0, 16, 128, 128},     {255, 255, 255, 235, 128, 127}, {128, 128, 128, 126, 128, 127},
                 {255, 0, 0, 81, 90, 239},    {0, 255, 0, 144, 53, 34},       {0, 0, 255, 40, 239, 109}};
    for (const auto& c : cases) {
        // 16 equal pixels so that every row kind takes its vector path.
        std::vector<uint8_t> src;
        // The fourth byte, X, is set to 0x77; the expected values do not depend on it.
        for (int i = 0; i < 16; ++i) src.insert(src.end(), {c.b, c.g, c.r, 0x77});
        for (const auto& [level, row] : runnableRows(kBgrxToUyvyRows)) {
            SCOPED_TRACE(oxm::cpu::levelName(level));
            Guarded d(32);
            row(src.data(), d.data(), 16);
            ASSERT_TRUE(d.ok());
            // 16 pixels give 8 groups of four bytes, each group needing the same Cb Y Cr Y.
            for (int p = 0; p < 8; ++p) {
                EXPECT_EQ(d.data()[4 * p], c.cb);
                EXPECT_EQ(d.data()[4 * p + 1], c.y);
                EXPECT_EQ(d.data()[4 * p + 2], c.cr);
                EXPECT_EQ(d.data()[4 * p + 3], c.y);
            }
        }
    }
}

// Chroma comes from the black left pixel (128, 128), and the two lumas are 16 and 235.
TEST(BrennikBgrx, BlackLeftWhiteRight) {
    const uint8_t src[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    uint8_t d[4] = {};
    bgrxToUyvy(d, src, 2);
    EXPECT_EQ(d[0], 128);
    EXPECT_EQ(d[1], 16);
    EXPECT_EQ(d[2], 128);
    EXPECT_EQ(d[3], 235);
}

// Red gives Cb 90, Y 81, Cr 239, and green adds Y 144. The lone blue pixel gives Cb 239 and Y 40,
// and its Cr is dropped. Through the public entry a count of 1 writes just 2 bytes.
TEST(BrennikBgrx, OddCountEndsWithTheLonePixelsCbAndY) {
    const uint8_t src[12] = {0, 0, 255, 1, 0, 255, 0, 2, 255, 0, 0, 3};  // red, green, blue
    for (const auto& [level, row] : runnableRows(kBgrxToUyvyRows)) {
        SCOPED_TRACE(oxm::cpu::levelName(level));
        Guarded d(6);
        row(src, d.data(), 3);
        ASSERT_TRUE(d.ok());
        const uint8_t expect[6] = {90, 81, 239, 144, 239, 40};
        EXPECT_EQ(0, std::memcmp(d.data(), expect, 6));
    }
    Guarded d(2);
    bgrxToUyvy(d.data(), src, 1);
    EXPECT_TRUE(d.ok());
    EXPECT_EQ(d.data()[0], 90);
    EXPECT_EQ(d.data()[1], 81);
}

TEST(BrennikBgrx, EveryRowMatchesTheModelOnRandomLines) {
    std::mt19937 rng(27);
    for (int trial = 0; trial < 400; ++trial) {
        // Pixel counts 0 to 79 first, to cover every short tail, then random counts below 1500.
        const size_t pixels = trial < 80 ? size_t(trial) : rng() % 1500;
        const size_t offS = rng() % 16, offD = rng() % 16;
        std::vector<uint8_t> src(4 * pixels + offS);
        for (auto& x : src) x = static_cast<uint8_t>(rng());
        const std::vector<uint8_t> before = src;
        const auto expect = uyvyModel(src.data() + offS, pixels);
        for (const auto& [level, row] : runnableRows(kBgrxToUyvyRows)) {
            const char* kind = oxm::cpu::levelName(level);
            Guarded d(2 * pixels + offD, 0x3C);
            row(src.data() + offS, d.data() + offD, pixels);
            ASSERT_TRUE(d.ok()) << "row " << kind << " pixels " << pixels;
            ASSERT_TRUE(sameBytes(d.data() + offD, expect.data(), 2 * pixels)) << "row " << kind << " pixels " << pixels;
            // Rows read the source only; a row that wrote to it would fail here.
            ASSERT_EQ(src, before) << "the source must stay intact";
        }
        for (Level level : runnableLevels()) {
            oxm::cpu::ScopedLevelCap cap(level);
            Guarded d(2 * pixels);
            // Unlike blendLine, bgrxToUyvy takes a pixel count, so odd counts pass as well.
            bgrxToUyvy(d.data(), src.data() + offS, uint32_t(pixels));
            ASSERT_TRUE(d.ok());
            ASSERT_TRUE(sameBytes(d.data(), expect.data(), 2 * pixels)) << "capped at " << oxm::cpu::levelName(level);
        }
    }
}

// Every 24-bit colour, as a pair of two equal pixels, through every row kind.
TEST(BrennikBgrx, EveryColourMatchesTheMatrix) {
    // 4096 batches of 4096 pairs cover all 2^24 colours.
    constexpr size_t kPairs = 4096;
    std::vector<uint8_t> src(8 * kPairs), dst(4 * kPairs), expect(4 * kPairs);
    for (uint32_t base = 0; base < (1u << 24); base += kPairs) {
        for (uint32_t i = 0; i < kPairs; ++i) {
            const uint32_t c = base + i;
            // The colour's low byte is B, the next G, the next R.
            const uint8_t b = uint8_t(c), g = uint8_t(c >> 8), r = uint8_t(c >> 16);
            // X varies with i, so a row that let X leak into the output would disagree.
            const uint8_t px[4] = {b, g, r, uint8_t(i)};
            std::memcpy(&src[8 * i], px, 4);
            std::memcpy(&src[8 * i + 4], px, 4);
            const uint8_t y = oxm::colour::lumaOf(b, g, r);
            // Two equal pixels make the pair's Cb and Cr exactly those of that colour; the
            // expected values come from base/colour_matrix.h.
            const uint8_t e[4] = {oxm::colour::blueDiffOf(b, g, r), y, oxm::colour::redDiffOf(b, g, r), y};
            std::memcpy(&expect[4 * i], e, 4);
        }
        for (const auto& [level, row] : runnableRows(kBgrxToUyvyRows)) {
            // Each batch is 2 * 4096 pixels, filling dst's 16384 bytes.
            row(src.data(), dst.data(), 2 * kPairs);
            ASSERT_TRUE(sameBytes(dst.data(), expect.data(), dst.size()))
                << "row " << oxm::cpu::levelName(level) << " base " << base;
        }
    }
    // The matrix written out here and base/colour_matrix.h agree on a sample.
    for (int c = 0; c < (1 << 24); c += 9973) {
        // The step of 9973 samples 1683 colours spread across the whole cube.
        const int b = c & 255, g = (c >> 8) & 255, r = (c >> 16) & 255;
        Ycc m = matrixModel(b, g, r);
        ASSERT_EQ(m.y, oxm::colour::lumaOf(b, g, r));
        ASSERT_EQ(m.cb, oxm::colour::blueDiffOf(b, g, r));
        ASSERT_EQ(m.cr, oxm::colour::redDiffOf(b, g, r));
    }
}

}  // namespace
