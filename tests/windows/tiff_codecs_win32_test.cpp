// The codecs of the Windows builds' libtiff, through OxmLib2.dll: the
// picture of tests/still stored with each codec of Debian's libtiff
// (fixtures/make_fixtures.sh) reads as the uncompressed file does; JPEG,
// being lossy, to within a few steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "OxmFile.h"

namespace {

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> uyvy;
    bool read = false;
};

Picture readStill(const std::string& path) {
    Picture p;
    EXPECT_EQ(IsOxm(path.c_str()), OXMLIB_TYPE_STILL) << path;
    if (!GetOxmResolution(path.c_str(), &p.width, &p.height) || p.width <= 0 || p.height <= 0) {
        ADD_FAILURE() << path << ": " << OxmLib_LastError();
        return p;
    }
    p.uyvy.assign(size_t(p.width) * size_t(p.height) * 2, 0);
    p.read = ReadOxmFile(path.c_str(), 0, p.uyvy.data(), nullptr, nullptr, nullptr, nullptr, false);
    EXPECT_TRUE(p.read) << path << ": " << OxmLib_LastError();
    CloseOxmFile(path.c_str());
    return p;
}

TEST(Win32TiffCodecs, EachCodecOfDebiansLibtiffReadsThePicture) {
    const Picture plain = readStill(std::string(OXM_STILL_FIXTURES) + "/rgb24.tif");
    ASSERT_TRUE(plain.read);
    struct Case {
        const char* file;
        int tolerance;  // largest difference of one byte from the uncompressed picture
    };
    for (const Case& c : {Case{"colour_lzma.tif", 0}, Case{"colour_zstd.tif", 0}, Case{"colour_deflate.tif", 0},
                          Case{"colour_jpeg.tif", 12}}) {
        SCOPED_TRACE(c.file);
        const Picture p = readStill(std::string(OXM_WINDOWS_FIXTURES) + "/" + c.file);
        ASSERT_TRUE(p.read);
        EXPECT_EQ(p.width, plain.width);
        EXPECT_EQ(p.height, plain.height);
        ASSERT_EQ(p.uyvy.size(), plain.uyvy.size());
        int worst = 0;
        for (size_t i = 0; i < p.uyvy.size(); ++i) {
            const int d = std::abs(int(p.uyvy[i]) - int(plain.uyvy[i]));
            if (d > worst) worst = d;
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

}  // namespace
