// The BGR-to-UYVY rows: the published single-colour figures, the pair rule,
// the reference against the published matrix, and every vectorised row
// against the reference byte for byte, at every length and alignment, on
// every colour and with the row's bytes fenced by an inaccessible page. Then
// whole pictures at every instruction level: the load-time conversions of
// the kit's 24-bit and 32-bit data and of palettes, and tool-made fixtures
// loaded through the still clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../video/at_every_level.h"
#include "cpu_features.h"
#include "fenced_bytes.h"
#include "still/bgr_row.h"
#include "still/still_convert.h"
#include "still_fixture.h"
#include "still_load.h"

namespace {

using RowFunction = void (*)(const uint8_t*, uint8_t*, uint32_t);

struct NamedRow {
    const char* name;
    RowFunction row;
};

// The dispatched row and every row of the family this processor runs; the
// others cannot be tested here.
std::vector<NamedRow> allRows() {
    std::vector<NamedRow> rows = {{"dispatch", oxm::ConvertBgrRowToUyvy}};
    for (oxm::cpu::Level level : oxm::cpu::kAllLevels)
        if (RowFunction row = oxm::cpu::rowAt(oxm::kBgrToUyvyRows, level))
            rows.push_back({oxm::cpu::levelName(level), row});
    return rows;
}

struct SingleColour {
    uint8_t r, g, b;
    uint8_t y, cb, cr;
};

// The figures the matrix is published with.
constexpr SingleColour kColours[] = {
    {0, 0, 0, 16, 128, 128},       {255, 255, 255, 235, 128, 127}, {128, 128, 128, 126, 128, 127},
    {255, 0, 0, 81, 90, 239},      {0, 255, 0, 144, 53, 34},       {0, 0, 255, 40, 239, 109},
};

TEST(BgrRow, SingleColoursGiveThePublishedFigures) {
    for (const NamedRow& row : allRows()) {
        for (const SingleColour& c : kColours) {
            // 18 pixels: two vector steps and a remainder of two.
            std::vector<uint8_t> src;
            for (int i = 0; i < 18; ++i) src.insert(src.end(), {c.b, c.g, c.r});
            std::vector<uint8_t> dst(36, 0xAA);
            row.row(src.data(), dst.data(), 18);
            for (size_t k = 0; k < dst.size(); k += 4) {
                SCOPED_TRACE(std::string(row.name) + " pair " + std::to_string(k / 4));
                EXPECT_EQ(dst[k], c.cb);
                EXPECT_EQ(dst[k + 1], c.y);
                EXPECT_EQ(dst[k + 2], c.cr);
                EXPECT_EQ(dst[k + 3], c.y);
            }
        }
    }
}

TEST(BgrRow, PairTakesLeftChromaAndBothLumas) {
    for (const NamedRow& row : allRows()) {
        // black then white, eight times over
        std::vector<uint8_t> src;
        for (int i = 0; i < 8; ++i) src.insert(src.end(), {0, 0, 0, 255, 255, 255});
        std::vector<uint8_t> dst(32);
        row.row(src.data(), dst.data(), 16);
        for (size_t k = 0; k < dst.size(); k += 4) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(std::vector<uint8_t>(dst.begin() + k, dst.begin() + k + 4),
                      (std::vector<uint8_t>{128, 16, 128, 235}));
        }
    }
}

// Random bytes with the extremes often, so that the clamps and the largest
// sums of either sign are reached.
std::vector<uint8_t> randomBgr(std::mt19937& random, size_t pixels) {
    std::vector<uint8_t> src(3 * pixels);
    for (auto& v : src) {
        const uint32_t pick = random() % 4;
        v = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<uint8_t>(random());
    }
    return src;
}

std::vector<uint32_t> testedLengths() {
    std::vector<uint32_t> lengths;
    for (uint32_t n = 0; n <= 100; ++n) lengths.push_back(n);
    lengths.insert(lengths.end(), {720, 721, 1920, 4099});
    return lengths;
}

TEST(BgrRow, ReferenceFollowsThePublishedMatrix) {
    std::mt19937 random(777);
    const uint32_t n = 4099;
    const std::vector<uint8_t> src = randomBgr(random, n);
    std::vector<uint8_t> dst(2 * n);
    oxm::BgrToUyvyRow_C(src.data(), dst.data(), n);
    for (uint32_t i = 0; i < n; i += 2) {
        SCOPED_TRACE("pixel " + std::to_string(i));
        const stilltest::Pixel left{src[3 * i + 2], src[3 * i + 1], src[3 * i], 255};
        ASSERT_EQ(dst[2 * i], stilltest::blueDiffOf(left));
        ASSERT_EQ(dst[2 * i + 1], stilltest::lumaOf(left));
        if (i + 1 == n) break;  // a lone last pixel: Cb and Y only
        const stilltest::Pixel right{src[3 * i + 5], src[3 * i + 4], src[3 * i + 3], 255};
        ASSERT_EQ(dst[2 * i + 2], stilltest::redDiffOf(left));
        ASSERT_EQ(dst[2 * i + 3], stilltest::lumaOf(right));
    }
}

// Every length at every source alignment (and a moving destination
// alignment), with guard bytes after the destination.
TEST(BgrRow, EveryRowMatchesTheReferenceAtEveryLengthAndAlignment) {
    constexpr size_t kGuard = 64;
    constexpr uint8_t kGuardByte = 0x5C;
    std::mt19937 random(12345);
    for (uint32_t n : testedLengths()) {
        const std::vector<uint8_t> pixels = randomBgr(random, n);
        std::vector<uint8_t> want(2 * n);
        oxm::BgrToUyvyRow_C(pixels.data(), want.data(), n);
        std::vector<uint8_t> src(3 * n + 64), dst(2 * n + 64 + kGuard);
        for (size_t alignment = 0; alignment < 64; ++alignment) {
            std::copy(pixels.begin(), pixels.end(), src.begin() + alignment);
            const size_t dstAlignment = alignment * 7 % 64;
            for (const NamedRow& row : allRows()) {
                std::fill(dst.begin(), dst.end(), kGuardByte);
                row.row(src.data() + alignment, dst.data() + dstAlignment, n);
                SCOPED_TRACE(std::string(row.name) + " pixels " + std::to_string(n) + " alignment " +
                             std::to_string(alignment));
                ASSERT_TRUE(std::equal(want.begin(), want.end(), dst.begin() + dstAlignment));
                ASSERT_TRUE(std::all_of(dst.begin(), dst.begin() + dstAlignment,
                                        [](uint8_t b) { return b == kGuardByte; }))
                    << "written before the row";
                ASSERT_TRUE(std::all_of(dst.begin() + dstAlignment + 2 * n, dst.end(),
                                        [](uint8_t b) { return b == kGuardByte; }))
                    << "written past the row";
            }
        }
    }
}

// Every colour as a pair of equal pixels, so each gives its Cb, Y and Cr.
TEST(BgrRow, EveryRowMatchesTheReferenceOnEveryColour) {
    constexpr uint32_t kPixels = 2 * 256 * 256;
    std::vector<uint8_t> src(3 * kPixels), want(2 * kPixels), got(2 * kPixels);
    for (int r = 0; r < 256; ++r) {
        uint8_t* p = src.data();
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 256; ++b, p += 6) {
                p[0] = p[3] = static_cast<uint8_t>(b);
                p[1] = p[4] = static_cast<uint8_t>(g);
                p[2] = p[5] = static_cast<uint8_t>(r);
            }
        }
        oxm::BgrToUyvyRow_C(src.data(), want.data(), kPixels);
        for (const NamedRow& row : allRows()) {
            row.row(src.data(), got.data(), kPixels);
            ASSERT_EQ(got, want) << row.name << " red " << r;
        }
    }
}

#ifdef STILLTEST_HAS_FENCED_BYTES

TEST(BgrRow, NoRowTouchesAByteBeyondItsSourceOrDestination) {
    std::mt19937 random(99);
    for (uint32_t n : testedLengths()) {
        const std::vector<uint8_t> pixels = randomBgr(random, n);
        std::vector<uint8_t> want(2 * n);
        oxm::BgrToUyvyRow_C(pixels.data(), want.data(), n);
        stilltest::FencedBytes srcRoom(3 * n), dstRoom(2 * n);
        uint8_t* src = srcRoom.endingAtFence(3 * n);
        uint8_t* dst = dstRoom.endingAtFence(2 * n);
        std::copy(pixels.begin(), pixels.end(), src);
        for (const NamedRow& row : allRows()) {
            std::fill(dst, dst + 2 * n, 0);
            row.row(src, dst, n);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), dst)) << row.name << " pixels " << n;
        }
    }
}

#endif

// ------------------------------------------------ whole pictures, every level

class StillPicturesAtEveryLevel : public AtEveryLevel {};

stilltest::Truth randomTruth(uint32_t width, uint32_t height, std::mt19937& random) {
    stilltest::Truth truth;
    truth.width = width;
    truth.height = height;
    truth.pixels.resize(size_t{width} * height);
    for (auto& p : truth.pixels) {
        const std::vector<uint8_t> bytes = randomBgr(random, 1);
        p = {bytes[2], bytes[1], bytes[0], static_cast<uint8_t>(random())};
    }
    return truth;
}

// The kit's layout of a picture: bottom line first, B, G, R (and A at 32
// bits), lines padded to 4 bytes with bytes that must not matter.
std::vector<uint8_t> kitDataOf(const stilltest::Truth& truth, uint32_t bits) {
    const size_t stride = (size_t{truth.width} * bits + 31) / 32 * 4;
    std::vector<uint8_t> data(stride * truth.height, 0xEE);
    for (uint32_t j = 0; j < truth.height; ++j) {
        uint8_t* line = data.data() + (truth.height - 1 - j) * stride;
        for (uint32_t i = 0; i < truth.width; ++i) {
            const stilltest::Pixel& p = truth.pixels[size_t{j} * truth.width + i];
            uint8_t* out = line + i * (bits / 8);
            out[0] = p.b;
            out[1] = p.g;
            out[2] = p.r;
            if (bits == 32) out[3] = p.a;
        }
    }
    return data;
}

struct PictureSize {
    uint32_t width, height;
};
// A PAL frame, an NTSC field, and narrow pictures whose lines end inside a
// vector step.
constexpr PictureSize kPictureSizes[] = {{720, 576}, {720, 243}, {10, 3}, {2, 1}, {18, 5}, {34, 2}};

TEST_P(StillPicturesAtEveryLevel, Kit24BitPictureConvertsEveryPixel) {
    std::mt19937 random(24);
    for (const PictureSize& size : kPictureSizes) {
        const stilltest::Truth truth = randomTruth(size.width, size.height, random);
        const std::vector<uint8_t> kit = kitDataOf(truth, 24);
        std::vector<uint8_t> picture(size_t{2} * size.width * size.height + 64, 0x5C);
        oxm::convertKit24ToUyvy(kit.data(), size.width, size.height, picture.data());
        const std::vector<uint8_t> want = stilltest::expectedUyvy(truth);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), picture.begin())) << size.width << "x" << size.height;
        ASSERT_TRUE(std::all_of(picture.begin() + want.size(), picture.end(), [](uint8_t b) { return b == 0x5C; }));
    }
}

TEST_P(StillPicturesAtEveryLevel, Kit32BitPictureConvertsEveryPixelAndKeepsAlpha) {
    std::mt19937 random(32);
    for (const PictureSize& size : kPictureSizes) {
        const stilltest::Truth truth = randomTruth(size.width, size.height, random);
        const std::vector<uint8_t> kit = kitDataOf(truth, 32);
        const size_t pixels = size_t{size.width} * size.height;
        std::vector<uint8_t> picture(2 * pixels), key(pixels);
        oxm::convertKit32ToUyvy(kit.data(), size.width, size.height, picture.data(), key.data());
        ASSERT_EQ(picture, stilltest::expectedUyvy(truth)) << size.width << "x" << size.height;
        ASSERT_EQ(key, stilltest::alphaOf(truth)) << size.width << "x" << size.height;
    }
}

TEST_P(StillPicturesAtEveryLevel, PaletteEntriesBecomePairsOfTheirColour) {
    std::mt19937 random(8);
    oxm::kit::Rgb palette[oxm::kit::kPaletteEntries];
    for (auto& entry : palette) {
        const std::vector<uint8_t> bytes = randomBgr(random, 1);
        entry.blue = bytes[0];
        entry.green = bytes[1];
        entry.red = bytes[2];
    }
    uint32_t yuv[oxm::kit::kPaletteEntries];
    oxm::convertPaletteToUyvy(palette, yuv);
    for (uint32_t k = 0; k < oxm::kit::kPaletteEntries; ++k) {
        const stilltest::Pixel p{palette[k].red, palette[k].green, palette[k].blue, 0};
        uint8_t bytes[4];
        std::memcpy(bytes, &yuv[k], 4);
        const uint8_t y = stilltest::lumaOf(p);
        ASSERT_EQ(std::vector<uint8_t>(bytes, bytes + 4),
                  (std::vector<uint8_t>{stilltest::blueDiffOf(p), y, stilltest::redDiffOf(p), y}))
            << "entry " << k;
    }
}

// Tool-made fixtures of 24 and 32 bits and with a palette, through the still
// clip's load and first read.
TEST_P(StillPicturesAtEveryLevel, FixturesLoadToTheirTruth) {
    struct Case {
        const char* file;
        const char* truth;
        bool alpha;
    };
    const Case cases[] = {{"rgb24.bmp", "truth_colour.ppm", false},
                          {"rgb24.tga", "truth_colour.ppm", false},
                          {"rgba32.tga", "truth_alpha.pam", true},
                          {"pal8.bmp", "truth_colour.ppm", false}};
    for (const Case& c : cases) {
        const stilltest::Truth truth = stilltest::readTruth(stilltest::fixture(c.truth));
        const stilltest::Loaded loaded = stilltest::loadStill(stilltest::fixture(c.file));
        ASSERT_TRUE(loaded.thrown.empty()) << c.file << ": " << loaded.thrown;
        ASSERT_TRUE(loaded.delivered) << c.file;
        EXPECT_EQ(loaded.video, stilltest::expectedUyvy(truth)) << c.file;
        if (c.alpha) {
            EXPECT_TRUE(loaded.keyDelivered) << c.file;
            EXPECT_EQ(loaded.key, stilltest::alphaOf(truth)) << c.file;
        }
    }
}

OXM_AT_EVERY_LEVEL(StillPicturesAtEveryLevel);

}  // namespace
