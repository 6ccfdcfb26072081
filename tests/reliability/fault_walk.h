// Walking a fault through an operation: the operation runs once clean to
// count the calls it makes at one point of the system seam, then once with
// the fault armed at each of those calls in turn, and once more armed at the
// call after the last, which it must complete without meeting.
#ifndef OXMLIB2_TESTS_RELIABILITY_FAULT_WALK_H
#define OXMLIB2_TESTS_RELIABILITY_FAULT_WALK_H

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_control.h"
#include "temp_dir.h"

namespace reliability {

using oxm::platform::FaultPoint;

struct FaultCase {
    FaultPoint point;
    int64_t shortBytes;  // -1: the call fails; else it moves at most this many bytes
    uint32_t times;      // calls in a row that the fault takes, from the armed one on
    std::string name;
    bool persistent() const { return times > 1; }
    bool isShort() const { return shortBytes >= 0; }
};

// Every point failing once and failing from then on; reads and writes also
// coming up short after `shortBytes` bytes, once and from then on.
std::vector<FaultCase> everyFault(int64_t shortBytes);

struct WalkSteps {
    std::function<void()> setUp;  // unarmed: a fresh fixture, objects opened
    std::function<void()> run;    // armed: the operation under test
    // Unarmed, after each run. `hit` is the call the fault was armed at, or
    // -1 for the run armed past the last call, which must succeed cleanly.
    // Everything setUp and run acquired must be released by its end.
    std::function<void(int64_t hit)> check;
};

// Walks `fault` through the operation and returns the number of calls of its
// point that one clean run makes. Checks that no descriptor outlives a run.
uint32_t walkFault(const FaultCase& fault, const WalkSteps& steps);

// Whether the guard page after an AlignedBuffer (tests/support/temp_dir.h)
// still holds its fill: nothing was written past the buffer.
bool guardIntact(const oxmtest::AlignedBuffer& buffer);

// Prints a case by its name in test failures.
void PrintTo(const FaultCase& fault, std::ostream* out);

// Test names for parameterised suites over fault cases.
struct CaseName {
    std::string operator()(const ::testing::TestParamInfo<FaultCase>& info) const;
};

// Disarms every fault when it goes, whatever the test's path out.
struct Disarm {
    ~Disarm() { oxm::platform::disarmFaults(); }
};

}  // namespace reliability

#endif
