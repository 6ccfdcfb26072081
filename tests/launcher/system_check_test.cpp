/*
 * Tests systemRunsJobs against a scripted version query whose settings and log live in file-level
 * state. Each case sets the script, clears the log, and compares both the verdict and the record
 * sizes the check asked for, in order. A second test calls the platform getVersionEx directly,
 * checking which record sizes it accepts and which fields it fills.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "launcher/os_version.h"
#include "system_check.h"

namespace {

using oxm::platform::OsVersionInfoEx;

// A scripted version query: which sizes it answers, with which platform.
struct Script {
    bool answersExtended;
    bool answersBasic;
    uint32_t platformId;
};
// Shared by scriptedQuery and the test loop, so each case must set script and clear sizesAsked
// before calling the check.
Script script;
std::vector<uint32_t> sizesAsked;

bool scriptedQuery(OsVersionInfoEx* info) {
    sizesAsked.push_back(info->osVersionInfoSize);
    // Answers only sizes 156 and 148, each as the current script allows; any other size fails.
    const bool answers = info->osVersionInfoSize == 156 ? script.answersExtended
                         : info->osVersionInfoSize == 148 ? script.answersBasic
                                                          : false;
    if (answers) info->platformId = script.platformId;
    return answers;
}

TEST(SystemCheck, AsksExtendedThenBasicAndRefusesWin32s) {
    struct Case {
        Script script;
        std::vector<uint32_t> sizes;
        bool runs;
    };
    // For example, {false, true, 2}: the 156 query fails, the check retries with 148, which
    // answers platform 2, so it runs. Platform 0 is refused whichever size answered.
    const std::vector<Case> cases = {
        {{true, true, 2}, {156}, true},
        {{true, true, 1}, {156}, true},
        {{true, true, 0}, {156}, false},
        {{false, true, 2}, {156, 148}, true},
        {{false, true, 0}, {156, 148}, false},
        {{false, false, 2}, {156, 148}, false},
    };
    for (const Case& c : cases) {
        script = c.script;
        sizesAsked.clear();
        EXPECT_EQ(c.runs, oxm::launcher::systemRunsJobs(scriptedQuery));
        EXPECT_EQ(c.sizes, sizesAsked);
    }
}

TEST(SystemCheck, StandInKnowsBothRecordSizesOnly) {
    for (uint32_t size : {156u, 148u}) {
        OsVersionInfoEx info{};
        // Filled with 0x5A so any field the call leaves alone keeps the 0x5A5A pattern checked
        // below.
        std::memset(&info, 0x5A, sizeof info);
        info.osVersionInfoSize = size;
        ASSERT_TRUE(oxm::platform::getVersionEx(&info)) << size;
        EXPECT_EQ(oxm::platform::kPlatformNt, info.platformId);
        EXPECT_EQ(0, info.csdVersion[0]);
        // The basic record ends before the service-pack fields: they stay as they were.
        EXPECT_EQ(size == 156 ? 0 : 0x5A5A, info.servicePackMajor);
    }
    // Zero and sizes one off either record are refused.
    for (uint32_t size : {0u, 147u, 149u, 155u, 157u}) {
        OsVersionInfoEx info{};
        info.osVersionInfoSize = size;
        EXPECT_FALSE(oxm::platform::getVersionEx(&info)) << size;
    }
    EXPECT_TRUE(oxm::launcher::systemRunsJobs(oxm::platform::getVersionEx));
}

}  // namespace
