// A test fixture that runs its body once per instruction level, with the
// dispatcher capped at that level, so that whole planes go through the rows
// of each level in turn. Levels this processor cannot run are skipped.
//   TEST_P(MyTests, Case) { ... }
//   OXM_AT_EVERY_LEVEL(MyTests);   with  class MyTests : public AtEveryLevel {};
#ifndef OXMLIB2_TESTS_AT_EVERY_LEVEL_H
#define OXMLIB2_TESTS_AT_EVERY_LEVEL_H

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "cpu_features.h"

namespace oxm {
namespace cpu {
// So that a failing case names its level.
inline void PrintTo(Level level, std::ostream* out) { *out << levelName(level); }
}  // namespace cpu
}  // namespace oxm

class AtEveryLevel : public ::testing::TestWithParam<oxm::cpu::Level> {
protected:
    void SetUp() override {
        if (GetParam() > oxm::cpu::hardwareLevel())
            GTEST_SKIP() << "this processor does not run " << oxm::cpu::levelName(GetParam());
        cap_ = std::make_unique<oxm::cpu::ScopedLevelCap>(GetParam());
    }
    void TearDown() override { cap_.reset(); }

private:
    std::unique_ptr<oxm::cpu::ScopedLevelCap> cap_;
};

#define OXM_AT_EVERY_LEVEL(Fixture)                                                    \
    INSTANTIATE_TEST_SUITE_P(Level, Fixture, ::testing::ValuesIn(oxm::cpu::kAllLevels), \
                             [](const auto& info) { return std::string(oxm::cpu::levelName(info.param)); })

#endif
