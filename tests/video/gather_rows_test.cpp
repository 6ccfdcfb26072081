// The gather rows of the field conversion: every row this processor runs
// against the portable ones, byte for byte, on tables of real width pairs
// and on random tables, with guard bytes; the windows never reach outside
// the source line.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "cpu_features.h"
#include "video/gather_rows.h"

namespace {

using namespace oxm::gather;
using oxm::cpu::Level;

constexpr size_t kGuard = 32;

// Compares every row with the portable rows on one plan; the source is
// exactly srcLineBytes long so that AddressSanitizer sees any read past it.
void compareRows(Plan& plan, size_t srcLineBytes, std::mt19937& rng) {
    buildWindows(plan, srcLineBytes);
    for (size_t b = 0; b < plan.bytes / kBlockBytes; ++b) {
        if (plan.offsets[b][0] == kNoWindow) continue;
        ASSERT_LE(plan.base[b] + 16, srcLineBytes);
        for (size_t m = 0; m < kBlockBytes; ++m) ASSERT_EQ(plan.base[b] + plan.offsets[b][m], plan.table[b * 8 + m]);
    }
    std::vector<uint8_t> s1(srcLineBytes), s0(srcLineBytes);
    for (auto& x : s1) x = static_cast<uint8_t>(rng());
    for (auto& x : s0) x = static_cast<uint8_t>(rng());
    const uint32_t f = rng() % 256;
    std::vector<uint8_t> want(plan.bytes + 2 * kGuard, 0x77), wantBlend(want);
    GatherRow_C(s1.data(), want.data() + kGuard, plan);
    GatherBlendRow_C(s1.data(), s0.data(), f, wantBlend.data() + kGuard, plan);
    for (size_t k = 0; k < plan.bytes; ++k) {
        ASSERT_EQ(want[kGuard + k], s1[plan.table[k]]);
        ASSERT_EQ(wantBlend[kGuard + k], (s1[plan.table[k]] * f + s0[plan.table[k]] * (255 - f)) >> 8);
    }
    for (Level level : oxm::cpu::kAllLevels) {
        const GatherRowFunction row = oxm::cpu::rowAt(kGatherRows, level);
        const GatherBlendRowFunction blendRow = oxm::cpu::rowAt(kGatherBlendRows, level);
        ASSERT_EQ(row == nullptr, blendRow == nullptr);
        if (row == nullptr) continue;
        std::vector<uint8_t> got(plan.bytes + 2 * kGuard, 0x77), gotBlend(got);
        row(s1.data(), got.data() + kGuard, plan);
        blendRow(s1.data(), s0.data(), f, gotBlend.data() + kGuard, plan);
        const char* name = oxm::cpu::levelName(level);
        ASSERT_EQ(got, want) << "row " << name << " bytes " << plan.bytes << " source " << srcLineBytes;
        ASSERT_EQ(gotBlend, wantBlend) << "row " << name << " bytes " << plan.bytes << " source " << srcLineBytes;
    }
}

TEST(GatherRows, KeyTablesOfWidthPairs) {
    std::mt19937 rng(1);
    auto plan = std::make_unique<Plan>();
    const unsigned widths[] = {720, 640, 704, 352, 1, 2, 3, 9, 15, 16, 17, 31, 2048, 4000};
    for (unsigned sw : widths)
        for (unsigned dw : widths) {
            const unsigned n = dw < 2048 ? dw : 2048;
            const uint64_t hstep = (uint64_t{sw} << 16) / dw;
            for (unsigned x = 0; x < n; ++x) plan->table[x] = static_cast<uint32_t>((x * hstep) >> 16);
            plan->bytes = n;
            compareRows(*plan, sw, rng);
        }
}

TEST(GatherRows, RandomTables) {
    std::mt19937 rng(2);
    auto plan = std::make_unique<Plan>();
    for (int trial = 0; trial < 300; ++trial) {
        const size_t srcLineBytes = 1 + rng() % 3000;
        plan->bytes = rng() % (kMaxBytes + 1);
        // Mostly local indices, so that many blocks have windows; some jumps.
        uint32_t at = rng() % srcLineBytes;
        for (size_t k = 0; k < plan->bytes; ++k) {
            if (rng() % 16 == 0) at = rng() % srcLineBytes;
            at = static_cast<uint32_t>((at + rng() % 5 + srcLineBytes - 2) % srcLineBytes);
            plan->table[k] = at;
        }
        compareRows(*plan, srcLineBytes, rng);
    }
}

TEST(GatherRows, TheDispatcherTakesTheSsse3RowsWhereTheyRun) {
    EXPECT_EQ(kGatherRows[0], &GatherRow_C);
    EXPECT_EQ(kGatherBlendRows[0], &GatherBlendRow_C);
    {
        oxm::cpu::ScopedLevelCap cap(Level::SSE2);
        EXPECT_EQ(oxm::cpu::chooseRow(kGatherRows), &GatherRow_C);
    }
#if defined(OXM_X86_ROWS)
    if (oxm::cpu::level() >= Level::SSSE3) {
        EXPECT_EQ(oxm::cpu::chooseRow(kGatherRows), &GatherRow_SSSE3);
        EXPECT_EQ(oxm::cpu::chooseRow(kGatherBlendRows), &GatherBlendRow_SSSE3);
    }
#endif
}

}  // namespace
