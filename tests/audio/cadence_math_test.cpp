// The cadence arithmetic with plain numbers: the worked mapping table, sample
// totals, and cadences that hostile chunk headers can produce.
#include <gtest/gtest.h>

#include <cstdint>

#include "audio/cadence_math.h"

namespace {

using oxm::SampleLocation;
using oxm::SampleLookup;

const uint32_t kNtsc[5] = {1601, 1601, 1602, 1602, 1602};

struct Located {
    int64_t sample;
    uint32_t frame, samplesInFrame, offset;
};

void expectLocated(const uint32_t cadence[5], const Located* table, size_t rows) {
    for (size_t i = 0; i < rows; ++i) {
        const Located& want = table[i];
        SampleLocation got{};
        ASSERT_EQ(oxm::locateSample(cadence, want.sample, &got), SampleLookup::Found) << want.sample;
        EXPECT_EQ(got.frame, want.frame) << want.sample;
        EXPECT_EQ(got.samplesInFrame, want.samplesInFrame) << want.sample;
        EXPECT_EQ(got.offset, want.offset) << want.sample;
    }
}

TEST(CadenceMath, MapsTheWorkedSamples) {
    const Located table[] = {
        {0, 0, 1601, 0},          {1600, 0, 1601, 1600},   {1601, 1, 1601, 0},  {3202, 2, 1602, 0},
        {8007, 4, 1602, 1601},    {8008, 5, 1601, 0},      {10000, 6, 1601, 391},
        // the last sample a 32-bit frame number can name
        {int64_t{858993459} * 8008 + 1600, 4294967295u, 1601, 1600},
    };
    expectLocated(kNtsc, table, sizeof table / sizeof table[0]);
}

TEST(CadenceMath, EveryFrameStartsAtOffsetZeroAndEndsAtItsLastSample) {
    int64_t first = 0;
    for (uint32_t frame = 0; frame < 12; ++frame) {
        const uint32_t n = kNtsc[frame % 5];
        SampleLocation start{}, last{};
        ASSERT_EQ(oxm::locateSample(kNtsc, first, &start), SampleLookup::Found);
        ASSERT_EQ(oxm::locateSample(kNtsc, first + n - 1, &last), SampleLookup::Found);
        EXPECT_EQ(start.frame, frame);
        EXPECT_EQ(start.offset, 0u);
        EXPECT_EQ(last.frame, frame);
        EXPECT_EQ(last.offset, n - 1);
        first += n;
    }
}

TEST(CadenceMath, CountsSamplesOfWholeFrames) {
    EXPECT_EQ(oxm::samplesInFrames(kNtsc, 0), 0u);
    EXPECT_EQ(oxm::samplesInFrames(kNtsc, 3), 4804u);
    EXPECT_EQ(oxm::samplesInFrames(kNtsc, 5), 8008u);
    EXPECT_EQ(oxm::samplesInFrames(kNtsc, 7), 11210u);
    EXPECT_EQ(oxm::samplesInFrames(kNtsc, 4294967295u), uint64_t{858993459} * 8008);
}

TEST(CadenceMath, RefusesSamplesNoFrameHolds) {
    const uint32_t empty[5] = {0, 0, 0, 0, 0};
    SampleLocation untouched{7, 8, 9};
    EXPECT_EQ(oxm::locateSample(empty, 0, &untouched), SampleLookup::NoSamples);
    EXPECT_EQ(oxm::locateSample(kNtsc, -1, &untouched), SampleLookup::Negative);
    EXPECT_EQ(oxm::locateSample(kNtsc, INT64_MIN, &untouched), SampleLookup::Negative);
    EXPECT_EQ(untouched.frame, 7u);
    EXPECT_EQ(untouched.samplesInFrame, 8u);
    EXPECT_EQ(untouched.offset, 9u);

    // Past frame record 2^32 - 1 a 32-bit frame number would wrap to the
    // start of the clip.
    const uint32_t ones[5] = {1, 1, 1, 1, 1};
    SampleLocation got{};
    EXPECT_EQ(oxm::locateSample(ones, 4294967295, &got), SampleLookup::Found);
    EXPECT_EQ(got.frame, 4294967295u);
    EXPECT_EQ(oxm::locateSample(ones, 4294967296, &got), SampleLookup::BeyondFrames);
    EXPECT_EQ(oxm::locateSample(kNtsc, int64_t{858993459} * 8008 + 1601, &got), SampleLookup::BeyondFrames);
    EXPECT_EQ(oxm::locateSample(kNtsc, INT64_MAX, &got), SampleLookup::BeyondFrames);
}

// A chunk header with a negative byteCount leaves an entry near 2^32; a
// 32-bit sum of the cadence would wrap, a 64-bit one stays exact.
TEST(CadenceMath, StaysExactWithHugeEntries) {
    const uint32_t hostile[5] = {0xFFFFFFFFu, 2, 0xFFFFFFF0u, 0, 3};
    const uint64_t cycle = uint64_t{0xFFFFFFFFu} + 2 + 0xFFFFFFF0u + 3;
    EXPECT_EQ(oxm::cadenceTotal(hostile), cycle);
    EXPECT_EQ(oxm::samplesInFrames(hostile, 7), cycle + 0xFFFFFFFFu + 2);

    const uint32_t allOnes[5] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_EQ(oxm::samplesInFrames(allOnes, 0xFFFFFFFFu), uint64_t{0xFFFFFFFFu} * 0xFFFFFFFFu);

    const Located table[] = {
        {0xFFFFFFFEll, 0, 0xFFFFFFFFu, 0xFFFFFFFEu},
        {0xFFFFFFFFll, 1, 2, 0},
        {0x100000001ll, 2, 0xFFFFFFF0u, 0},
        // frame 3 holds nothing, so the sample after frame 2 is in frame 4
        {0x100000001ll + 0xFFFFFFF0ll, 4, 3, 0},
        {static_cast<int64_t>(cycle) * 2 + 0xFFFFFFFFll + 1, 11, 2, 1},
    };
    expectLocated(hostile, table, sizeof table / sizeof table[0]);
}

}  // namespace
