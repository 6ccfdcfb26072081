// The one dispatcher: the environment's switches, the run-time cap, the
// choice from a row table, and the detected level against the compiler's
// own view of the processor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "base/row_target.h"
#include "cpu_features.h"

namespace {

using oxm::cpu::Level;

// The variables of one case, looked up by environmentCap.
const std::map<std::string, std::string>* gVariables = nullptr;
// Has the shape of std::getenv: returns the current case's value for name, or null when the case
// does not set it; gVariables must point at a case's map before any call.
const char* lookUp(const char* name) {
    auto it = gVariables->find(name);
    return it == gVariables->end() ? nullptr : it->second.c_str();
}

TEST(CpuFeatures, EnvironmentSwitchesCapTheLevel) {
    struct Case {
        std::map<std::string, std::string> variables;
        Level cap;
    };
    // Per these cases, a switch set to any value but "0" or empty (even "yes") caps the level just
    // below its own level; with several switches the lowest cap wins, and names with another
    // prefix or in lower case do not count.
    const Case cases[] = {
        {{}, Level::AVX512},
        {{{"OXM_DISABLE_AVX512", "1"}}, Level::AVX2},
        {{{"OXM_DISABLE_AVX2", "1"}}, Level::SSSE3},
        {{{"OXM_DISABLE_SSSE3", "yes"}}, Level::SSE2},
        {{{"OXM_DISABLE_SSE2", "1"}}, Level::C},
        {{{"OXM_DISABLE_AVX2", "0"}}, Level::AVX512},
        {{{"OXM_DISABLE_AVX2", ""}}, Level::AVX512},
        {{{"OXM_DISABLE_AVX512", "1"}, {"OXM_DISABLE_SSSE3", "1"}}, Level::SSE2},
        {{{"OXM_DISABLE_SSE2", "1"}, {"OXM_DISABLE_AVX2", "1"}}, Level::C},
        {{{"LIBYUV_DISABLE_AVX2", "1"}, {"OXM_DISABLE_avx2", "1"}}, Level::AVX512},
    };
    for (const Case& c : cases) {
        gVariables = &c.variables;
        EXPECT_EQ(oxm::cpu::environmentCap(lookUp), c.cap) << c.variables.size() << " variables";
    }
    // Cleared so that no pointer into the destroyed cases array outlives the test.
    gVariables = nullptr;
}

// Whatever this process was started with (the suite also runs masked).
TEST(CpuFeatures, ThisProcessHonoursItsEnvironment) {
    const Level cap = oxm::cpu::environmentCap([](const char* name) -> const char* { return std::getenv(name); });
    EXPECT_LE(oxm::cpu::level(), cap);
    EXPECT_LE(oxm::cpu::level(), oxm::cpu::hardwareLevel());
    // The level is the lower of the two: for example, AVX2 hardware started with
    // OXM_DISABLE_AVX2=1 gets the cap SSSE3 and runs at SSSE3.
    EXPECT_EQ(oxm::cpu::level(), cap < oxm::cpu::hardwareLevel() ? cap : oxm::cpu::hardwareLevel());
}

TEST(CpuFeatures, RunTimeCapLowersTheLevelAndComesBack) {
    const Level before = oxm::cpu::level();
    for (Level cap : oxm::cpu::kAllLevels) {
        // Destroyed at the end of each iteration, so every cap is tried alone against the uncapped
        // level, and after the loop the level must equal before again.
        oxm::cpu::ScopedLevelCap scoped(cap);
        EXPECT_EQ(oxm::cpu::level(), cap < before ? cap : before) << oxm::cpu::levelName(cap);
    }
    EXPECT_EQ(oxm::cpu::level(), before);
}

// Empty bodies: only their distinct addresses matter to the table test.
void rowC() {}
void rowSsse3() {}
void rowAvx512() {}

TEST(CpuFeatures, ChooseRowTakesTheWidestRowAtOrBelowTheLevel) {
    using Row = void (*)();
    // Entries follow the order of kAllLevels; a null entry makes chooseRow fall back to the
    // nearest lower row, so SSE2 gets rowC and AVX2 gets rowSsse3, as want lists.
    const oxm::cpu::RowTable<Row> table = {rowC, nullptr, rowSsse3, nullptr, rowAvx512};
    const Row want[] = {rowC, rowC, rowSsse3, rowSsse3, rowAvx512};
    for (Level cap : oxm::cpu::kAllLevels) {
        oxm::cpu::ScopedLevelCap scoped(cap);
        EXPECT_EQ(oxm::cpu::chooseRow(table), want[oxm::cpu::indexOf(oxm::cpu::level())]) << oxm::cpu::levelName(cap);
    }
    // Unlike chooseRow, rowAt gives the exact entry, nulls included, and null for any level the
    // hardware lacks, whatever the entry holds.
    for (Level at : oxm::cpu::kAllLevels)
        EXPECT_EQ(oxm::cpu::rowAt(table, at), at <= oxm::cpu::hardwareLevel() ? table[oxm::cpu::indexOf(at)] : nullptr);
}

#if defined(OXM_X86_ROWS)
// The compiler's run-time library checks the same features (and, for AVX2
// and AVX-512, the operating system's saved state) its own way.
TEST(CpuFeatures, DetectionAgreesWithTheCompiler) {
    // Must run before the __builtin_cpu_supports queries below.
    __builtin_cpu_init();
    Level want = Level::C;
    if (__builtin_cpu_supports("sse2")) want = Level::SSE2;
    // Each step requires the level below it, so a missing feature stops the climb there; AVX512
    // needs both avx512f and avx512bw.
    if (want == Level::SSE2 && __builtin_cpu_supports("ssse3")) want = Level::SSSE3;
    if (want == Level::SSSE3 && __builtin_cpu_supports("avx2")) want = Level::AVX2;
    if (want == Level::AVX2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        want = Level::AVX512;
    EXPECT_EQ(oxm::cpu::hardwareLevel(), want);
}
#endif

TEST(CpuFeatures, LevelNames) {
    const char* names[] = {"C", "SSE2", "SSSE3", "AVX2", "AVX512"};
    for (Level level : oxm::cpu::kAllLevels)
        EXPECT_STREQ(oxm::cpu::levelName(level), names[oxm::cpu::indexOf(level)]);
}

}  // namespace
