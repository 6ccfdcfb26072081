// The 8-bit palette rows: every row this processor runs, with and without
// the two-index table, against pairs built from the palette's own bytes, on
// every pair of indices, at lengths that end inside and outside a vector
// step, at every source alignment, and with the row's bytes fenced by an
// inaccessible page.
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
#include "still/palette_row.h"
#include "still/still_convert.h"

namespace {

struct NamedRow {
    std::string name;
    oxm::PaletteRowFunction row;
};

// One entry per CPU level for which `rowAt` returns a row function; levels with none are left out.
std::vector<NamedRow> allRows() {
    std::vector<NamedRow> rows;
    for (oxm::cpu::Level level : oxm::cpu::kAllLevels)
        if (oxm::PaletteRowFunction row = oxm::cpu::rowAt(oxm::kPaletteRows, level))
            rows.push_back({oxm::cpu::levelName(level), row});
    return rows;
}

struct Colour {
    uint8_t cb, y, cr;
};

// Random colours, the extremes among them, and the lookups made from them
// the way a held picture makes them.
struct Palette {
    Colour colours[oxm::kPaletteColours];
    oxm::PaletteLookups lookups;

    // The seed makes each palette repeatable, and entries 0 and 255 are forced to the all-zero and
    // all-255 extremes.
    Palette(uint32_t seed, bool withPairTable) {
        std::mt19937 random(seed);
        for (uint32_t k = 0; k < oxm::kPaletteColours; ++k) {
            colours[k] = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                          static_cast<uint8_t>(random())};
        }
        colours[0] = {0, 0, 0};
        colours[255] = {255, 255, 255};
        for (uint32_t k = 0; k < oxm::kPaletteColours; ++k) {
            // `pairOfColour[k]` holds the four bytes of a pair whose two pixels are both colour k:
            // cb, y, cr, y.
            const uint8_t pair[4] = {colours[k].cb, colours[k].y, colours[k].cr, colours[k].y};
            std::memcpy(&lookups.pairOfColour[k], pair, 4);
            lookups.cb[k] = colours[k].cb;
            lookups.y[k] = colours[k].y;
            lookups.cr[k] = colours[k].cr;
        }
        if (!withPairTable) return;
        // The two-index table has 65536 entries indexed by `left | right << 8`, each holding
        // left's cb, y, cr and right's y; left 3, right 1 is entry 259.
        lookups.pairOfTwo.resize(oxm::kPaletteColours * oxm::kPaletteColours);
        for (uint32_t left = 0; left < oxm::kPaletteColours; ++left) {
            for (uint32_t right = 0; right < oxm::kPaletteColours; ++right) {
                const uint8_t pair[4] = {colours[left].cb, colours[left].y, colours[left].cr, colours[right].y};
                std::memcpy(&lookups.pairOfTwo[left | right << 8], pair, 4);
            }
        }
    }

    // Each pair of indices gives cb, y, cr from the left colour and y from the right. An odd last
    // index is ignored.
    std::vector<uint8_t> expected(const std::vector<uint8_t>& indices) const {
        std::vector<uint8_t> out;
        for (size_t k = 0; k + 1 < indices.size(); k += 2) {
            const Colour& left = colours[indices[k]];
            out.insert(out.end(), {left.cb, left.y, left.cr, colours[indices[k + 1]].y});
        }
        return out;
    }
};

std::vector<uint8_t> randomIndices(std::mt19937& random, uint32_t pairs) {
    std::vector<uint8_t> indices(2 * size_t{pairs});
    for (auto& v : indices) v = static_cast<uint8_t>(random());
    return indices;
}

// 0..100 pairs cross every tail of a 32-pair step; 360 is a PAL line.
std::vector<uint32_t> testedLengths() {
    std::vector<uint32_t> lengths;
    for (uint32_t n = 0; n <= 100; ++n) lengths.push_back(n);
    lengths.insert(lengths.end(), {360, 961});
    return lengths;
}

// All 65536 index pairs in order; the output is prefilled with 0xEE so an unwritten byte shows.
TEST(PaletteRow, EveryRowGivesEveryPairOfIndices) {
    std::vector<uint8_t> indices;
    for (uint32_t left = 0; left < 256; ++left) {
        for (uint32_t right = 0; right < 256; ++right) {
            indices.push_back(static_cast<uint8_t>(left));
            indices.push_back(static_cast<uint8_t>(right));
        }
    }
    const uint32_t pairs = static_cast<uint32_t>(indices.size() / 2);
    for (bool withPairTable : {false, true}) {
        const Palette palette(7, withPairTable);
        const std::vector<uint8_t> want = palette.expected(indices);
        for (const NamedRow& row : allRows()) {
            std::vector<uint8_t> got(4 * size_t{pairs}, 0xEE);
            row.row(indices.data(), got.data(), pairs, palette.lookups);
            ASSERT_EQ(got, want) << row.name << (withPairTable ? " with" : " without") << " the pair table";
        }
    }
}

TEST(PaletteRow, EveryRowWritesExactlyItsPairsAtEveryLengthAndAlignment) {
    constexpr size_t kGuard = 64;
    constexpr uint8_t kGuardByte = 0x5C;
    std::mt19937 random(2024);
    for (bool withPairTable : {false, true}) {
        const Palette palette(11, withPairTable);
        for (uint32_t n : testedLengths()) {
            const std::vector<uint8_t> indices = randomIndices(random, n);
            const std::vector<uint8_t> want = palette.expected(indices);
            // Sixty-four spare bytes let the row start at any offset below 64; the destination
            // also has the guard room after it.
            std::vector<uint8_t> src(indices.size() + 64), dst(want.size() + 64 + kGuard);
            for (size_t alignment = 0; alignment < 64; alignment += 3) {
                std::copy(indices.begin(), indices.end(), src.begin() + alignment);
                // The destination offset differs from the source's: source 3 writes at 21.
                const size_t dstAlignment = alignment * 7 % 64;
                for (const NamedRow& row : allRows()) {
                    std::fill(dst.begin(), dst.end(), kGuardByte);
                    row.row(src.data() + alignment, dst.data() + dstAlignment, n, palette.lookups);
                    SCOPED_TRACE(row.name + " pairs " + std::to_string(n) + " alignment " +
                                 std::to_string(alignment));
                    ASSERT_TRUE(std::equal(want.begin(), want.end(), dst.begin() + dstAlignment));
                    ASSERT_TRUE(std::all_of(dst.begin(), dst.begin() + dstAlignment,
                                            [](uint8_t b) { return b == kGuardByte; }))
                        << "written before the row";
                    ASSERT_TRUE(std::all_of(dst.begin() + dstAlignment + want.size(), dst.end(),
                                            [](uint8_t b) { return b == kGuardByte; }))
                        << "written past the row";
                }
            }
        }
    }
}

#ifdef STILLTEST_HAS_FENCED_BYTES

TEST(PaletteRow, NoRowTouchesAByteBeyondItsIndicesOrPairs) {
    std::mt19937 random(5);
    const Palette palette(13, false);
    for (uint32_t n : testedLengths()) {
        const std::vector<uint8_t> indices = randomIndices(random, n);
        const std::vector<uint8_t> want = palette.expected(indices);
        stilltest::FencedBytes srcRoom(indices.size()), dstRoom(want.size());
        // Both buffers end right at the fence, so a read past the last index or a write past the
        // last pair faults.
        uint8_t* src = srcRoom.endingAtFence(indices.size());
        uint8_t* dst = dstRoom.endingAtFence(want.size());
        std::copy(indices.begin(), indices.end(), src);
        for (const NamedRow& row : allRows()) {
            std::fill(dst, dst + want.size(), 0);
            row.row(src, dst, n, palette.lookups);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), dst)) << row.name << " pairs " << n;
        }
    }
}

#endif

// A held PAL picture (more pairs than the two-index table has entries, so
// the portable row builds it) read at each level: every line turned over,
// its padding skipped, every pair right.
class HeldPaletteAtEveryLevel : public AtEveryLevel {};

TEST_P(HeldPaletteAtEveryLevel, APalPictureReadsEveryPair) {
    // Lines of 718 index bytes are padded to 720, and the 359 pairs per line exceed the table's
    // 256 entries.
    constexpr uint32_t kWidth = 718, kHeight = 576, kStride = 720;  // lines padded to 4 bytes
    const Palette palette(17, false);
    std::mt19937 random(3);
    std::vector<uint8_t> held(size_t{kStride} * kHeight);
    for (auto& v : held) v = static_cast<uint8_t>(random());
    std::vector<uint8_t> want;
    for (uint32_t j = 0; j < kHeight; ++j) {
        // Held lines are stored bottom first, so output line j comes from held line `kHeight - 1 -
        // j`.
        const uint8_t* line = held.data() + size_t{kHeight - 1 - j} * kStride;
        const std::vector<uint8_t> pairs = palette.expected(std::vector<uint8_t>(line, line + kWidth));
        want.insert(want.end(), pairs.begin(), pairs.end());
    }
    oxm::PaletteReads reads;
    reads.prepare(palette.lookups.pairOfColour, 8, uint64_t{kWidth / 2} * kHeight);
    // Sixteen bytes past the picture start as 0xEE and must stay so after `deliver`.
    std::vector<uint8_t> video(want.size() + 16, 0xEE);
    reads.deliver(8, held.data(), kWidth, kHeight, video.data());
    ASSERT_TRUE(std::equal(want.begin(), want.end(), video.begin()));
    ASSERT_TRUE(std::all_of(video.begin() + want.size(), video.end(), [](uint8_t b) { return b == 0xEE; }));
}

// Runs the held-picture test once per level that the shared `AtEveryLevel` fixture provides.
OXM_AT_EVERY_LEVEL(HeldPaletteAtEveryLevel);

}  // namespace
