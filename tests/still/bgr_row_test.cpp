// The BGR-to-UYVY row: the published single-colour figures, the pair rule,
// and the vectorised row against the reference byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "still/bgr_row.h"
#include "still_fixture.h"

namespace {

using RowFunction = void (*)(const uint8_t*, uint8_t*, uint32_t);

struct NamedRow {
    const char* name;
    RowFunction row;
};

std::vector<NamedRow> allRows() {
    std::vector<NamedRow> rows = {{"C", oxm::ConvertBgrRowToUyvy_C}, {"dispatch", oxm::ConvertBgrRowToUyvy}};
#ifdef OXM_STILL_HAS_SSE2
    rows.push_back({"SSE2", oxm::ConvertBgrRowToUyvy_SSE2});
#endif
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

TEST(BgrRow, EveryRowMatchesTheReferenceAndWritesExactlyTwiceThePixels) {
    std::mt19937 random(12345);
    std::vector<uint32_t> lengths;
    for (uint32_t n = 0; n <= 41; ++n) lengths.push_back(n);
    lengths.insert(lengths.end(), {720, 721});
    for (const NamedRow& row : allRows()) {
        for (uint32_t n : lengths) {
            std::vector<uint8_t> src(3 * n);
            for (auto& v : src) {
                // extremes often, so the clamps are reached
                const uint32_t pick = random() % 4;
                v = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<uint8_t>(random());
            }
            std::vector<uint8_t> want(2 * n + 16, 0x5C);
            std::vector<uint8_t> got(2 * n + 16, 0x5C);
            oxm::ConvertBgrRowToUyvy_C(src.data(), want.data(), n);
            row.row(src.data(), got.data(), n);
            SCOPED_TRACE(std::string(row.name) + " pixels " + std::to_string(n));
            EXPECT_EQ(got, want);
            for (size_t k = 2 * n; k < got.size(); ++k) ASSERT_EQ(got[k], 0x5C) << "written past the row";
            // The reference against the published matrix, pixel by pixel.
            for (uint32_t i = 0; i + 1 < n; i += 2) {
                const stilltest::Pixel left{src[3 * i + 2], src[3 * i + 1], src[3 * i], 255};
                const stilltest::Pixel right{src[3 * i + 5], src[3 * i + 4], src[3 * i + 3], 255};
                ASSERT_EQ(want[2 * i], stilltest::blueDiffOf(left));
                ASSERT_EQ(want[2 * i + 1], stilltest::lumaOf(left));
                ASSERT_EQ(want[2 * i + 2], stilltest::redDiffOf(left));
                ASSERT_EQ(want[2 * i + 3], stilltest::lumaOf(right));
            }
        }
    }
}

}  // namespace
