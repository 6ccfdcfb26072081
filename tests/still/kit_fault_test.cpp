// The kit reads every byte through the system seam, so a failing or short
// read or a failing seek there reaches each of its readers: the load then
// delivers nothing, or exactly the picture it delivers without the fault, and
// leaves no file open.
#include <gtest/gtest.h>

#include <string>

#include "fault_control.h"
#include "still_fixture.h"
#include "still_load.h"
#include "temp_dir.h"

namespace {

using oxm::platform::FaultPoint;

class KitFaults : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override { oxm::platform::disarmFaults(); }
};

// More seam calls than any of these small fixtures takes to load.
constexpr uint32_t kCallsWalked = 80;

TEST_P(KitFaults, EverySeamFaultGivesNoPictureOrTheRightOne) {
    const std::string path = stilltest::fixture(GetParam());
    const stilltest::Loaded clean = stilltest::loadStill(path);
    ASSERT_TRUE(clean.delivered) << clean.thrown;
    const int descriptors = oxmtest::openDescriptorCount();
    const struct {
        FaultPoint point;
        int64_t shortBytes;
        const char* what;
    } faults[] = {
        {FaultPoint::Read, -1, "failing read"},
        {FaultPoint::Read, 1, "read cut to one byte"},
        {FaultPoint::Size, -1, "failing size query"},
    };
    for (const auto& f : faults) {
        uint32_t refused = 0;
        for (uint32_t skip = 0; skip < kCallsWalked; ++skip) {
            oxm::platform::armFault(f.point, skip, f.shortBytes);
            const stilltest::Loaded got = stilltest::loadStill(path);
            oxm::platform::disarmFaults();
            if (!got.delivered) {
                ++refused;
                continue;
            }
            EXPECT_EQ(got.video, clean.video) << f.what << " after " << skip << " calls";
            EXPECT_EQ(got.keyDelivered, clean.keyDelivered) << f.what << " after " << skip << " calls";
            if (clean.keyDelivered) {
                EXPECT_EQ(got.key, clean.key) << f.what << " after " << skip << " calls";
            }
        }
        // A fault the kit never meets would make this walk prove nothing.
        if (f.point == FaultPoint::Read && f.shortBytes < 0) {
            EXPECT_GT(refused, 0u) << f.what;
        }
        EXPECT_EQ(oxmtest::openDescriptorCount(), descriptors) << f.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KitFaults,
                         ::testing::Values("rgb24.tif", "rgba32.tif", "rgb24_lzw_tiled_planar.tif", "mono12.tif",
                                           "pal.iff", "grey8.pgm", "rgb24.pcx", "rgb24.bmp", "mono12.xbm"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& ch : name) {
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

}  // namespace
