/*
 * Counts how many calls of one seam point an operation makes, by arming a fault far beyond any
 * clean run and probing how near it still is. It then reruns the operation with the fault armed at
 * each of those calls and at the one after the last. Each run is followed by the caller's check
 * and a comparison of open descriptors with the count taken at the start. Also builds the fault
 * list, names the cases for parameterised suites, and checks the fill of a buffer's guard page.
 */
#include "fault_walk.h"

#include <cctype>

#include "temp_dir.h"

namespace reliability {
namespace {

// 2^20 calls ahead, which a clean run is counted on never reaching.
constexpr uint32_t kFarAway = 1u << 20;
// As a count of calls in a row, 2^30 makes the fault take every later call of a run.
constexpr uint32_t kFromThenOn = 1u << 30;

const struct {
    FaultPoint point;
    const char* name;
} kPoints[] = {
    {FaultPoint::Open, "open"},
    {FaultPoint::Read, "read"},
    {FaultPoint::Write, "write"},
    {FaultPoint::Resize, "resize"},
    {FaultPoint::Size, "size query"},
    {FaultPoint::Alignment, "alignment query"},
    {FaultPoint::PageAlloc, "page allocation"},
};

// How many calls of `point` were made since it was armed `kFarAway` calls
// ahead: probe until the armed call fires.
uint32_t callsSinceArmed(FaultPoint point) {
    // Each probe counts as one call of the point. If the run made 5 calls, the probe that fires is
    // number 1048572, and 1048577 - 1048572 gives 5. The result is 0 if the fault never fires
    // within kFarAway + 1 probes.
    uint32_t probes = 1;
    while (!oxm::platform::faultFires(point)) {
        if (++probes > kFarAway + 1) return 0;
    }
    return kFarAway + 1 - probes;
}

}  // namespace

std::vector<FaultCase> everyFault(int64_t shortBytes) {
    std::vector<FaultCase> cases;
    for (const auto& p : kPoints) {
        cases.push_back({p.point, -1, 1, std::string(p.name) + " fails once"});
        cases.push_back({p.point, -1, kFromThenOn, std::string(p.name) + " fails from then on"});
        if (p.point == FaultPoint::Read || p.point == FaultPoint::Write) {
            const std::string bytes = std::to_string(shortBytes);
            cases.push_back({p.point, shortBytes, 1, std::string(p.name) + " stops after " + bytes + " bytes once"});
            cases.push_back({p.point, shortBytes, kFromThenOn,
                             std::string(p.name) + " stops after " + bytes + " bytes from then on"});
        }
    }
    return cases;
}

bool guardIntact(const oxmtest::AlignedBuffer& buffer) {
    // The 4096 bytes past buffer.size must all still hold 0xEE.
    for (size_t i = 0; i < 4096; ++i) {
        if (buffer.data[buffer.size + i] != 0xEE) return false;
    }
    return true;
}

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

std::string CaseName::operator()(const ::testing::TestParamInfo<FaultCase>& info) const {
    std::string name;
    // Test names allow only letters, digits and '_'. The cast keeps isalnum away from negative
    // char values.
    for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

uint32_t walkFault(const FaultCase& fault, const WalkSteps& steps) {
    Disarm disarm;
    // Taken before setUp, so every run must close all it opened.
    const int descriptors = oxmtest::openDescriptorCount();

    steps.setUp();
    oxm::platform::armFault(fault.point, kFarAway);
    steps.run();
    const uint32_t calls = callsSinceArmed(fault.point);
    oxm::platform::disarmFaults();
    steps.check(-1);
    EXPECT_EQ(oxmtest::openDescriptorCount(), descriptors) << fault.name << ": clean run";

    // k equal to calls arms one past the last call, and that run is checked as clean with -1.
    for (uint32_t k = 0; k <= calls; ++k) {
        SCOPED_TRACE(fault.name + (k < calls ? ", at call " + std::to_string(k) : ", past the last call"));
        steps.setUp();
        oxm::platform::armFault(fault.point, k, fault.shortBytes, fault.times);
        steps.run();
        oxm::platform::disarmFaults();
        steps.check(k < calls ? static_cast<int64_t>(k) : -1);
        EXPECT_EQ(oxmtest::openDescriptorCount(), descriptors) << "a descriptor was left open";
        // A fatal failure would most likely repeat at every later k, so the walk stops at the
        // first one.
        if (::testing::Test::HasFatalFailure()) break;
    }
    return calls;
}

}  // namespace reliability
