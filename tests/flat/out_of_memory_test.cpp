// Running out of memory inside a still's load, at every allocation the load
// makes in turn: the load fails (or succeeds whole), and std::bad_alloc never
// leaves through the still object or a flat call.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "allocation_hooks.h"
#include "still/oxm_file_still.h"

namespace {

constexpr int64_t kAllocationsWalked = 200;

struct Disarm {
    ~Disarm() { oxmtest::allocationsBeforeFailure.store(-1); }
};

class StillOutOfMemory : public ::testing::TestWithParam<const char*> {
protected:
    std::string path = std::string(OXM_STILL_FIXTURES) + "/" + GetParam();
};

TEST_P(StillOutOfMemory, TheStillObjectRaisesNoAllocationFailure) {
    uint32_t failed = 0;
    for (int64_t k = 0; k < kAllocationsWalked; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        Disarm disarm;
        std::vector<uint8_t> picture(4 << 20);  // room for any fixture's picture, made before the walk
        try {
            OxmFile_Still still(path.c_str());
            oxmtest::allocationsBeforeFailure.store(k);
            uint32_t width = 0, lines = 0;
            still.GetRAWVideoDataResolution(width, lines);
            bool done = false;
            still.ReadData(0, picture.data(), &done, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr);
            if (!done) ++failed;
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "std::bad_alloc left the still object";
        } catch (const char*) {
            ++failed;  // the still's own messages (a header that cannot be read) may leave
        }
    }
    // A walk that never made a load fail would prove nothing.
    EXPECT_GT(failed, 0u);
}

TEST_P(StillOutOfMemory, FlatCallsReportFailureAndRaiseNoAllocationFailure) {
    uint32_t failed = 0;
    for (int64_t k = 0; k < kAllocationsWalked; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        Disarm disarm;
        CloseOxmFile(path.c_str());
        std::vector<uint8_t> picture(4 << 20);
        try {
            oxmtest::allocationsBeforeFailure.store(k);
            const bool read = ReadOxmFile(path.c_str(), 0, picture.data(), nullptr, nullptr, nullptr, nullptr, false);
            oxmtest::allocationsBeforeFailure.store(-1);
            if (!read) {
                ++failed;
                EXPECT_STRNE(OxmLib_LastError(), "");
            }
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "std::bad_alloc left ReadOxmFile";
        } catch (const char*) {
        }
    }
    CloseOxmFile(path.c_str());
    EXPECT_GT(failed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StillOutOfMemory,
                         // Every reader family: the kit's own, libtiff, giflib, libpng
                         // and the JPEG decoder.
                         ::testing::Values("colour420.jpg", "grey.jpg", "rgb24.tif", "rgba32.tga", "rgb24.pcx",
                                           "bmp_im_v5_32_alpha.bmp", "bmp_im_rle8.bmp", "pal.gif",
                                           "png_im_rgb.png", "png_im_pal.png", "grey16.pgm"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

}  // namespace
