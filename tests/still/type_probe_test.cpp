// IsOxm over real files: the clip magic, the kit's extensions, the start of
// a JPEG under any name, and the paths that are no file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "OxmFile.h"
#include "still_fixture.h"
#include "temp_dir.h"

namespace {

template <size_t N>
std::vector<uint8_t> bytesOf(const char (&text)[N]) {
    return std::vector<uint8_t>(text, text + N - 1);  // NULs inside count, the final one does not
}

TEST(TypeProbe, ClassifiesByMagicExtensionAndMarker) {
    oxmtest::TempDir dir;
    const std::vector<uint8_t> jfif = oxmtest::readWholeFile(stilltest::fixture("colour420.jpg"));
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        OXMLIB_TYPE type;
    } cases[] = {
        {"clip.oxm", bytesOf("FMTR\x01\x00\x00\x00\x00\x02"), OXMLIB_TYPE_CLIP},
        {"clip.bmp", bytesOf("FMTR\x01\x00\x00\x00\x00\x02xyz"), OXMLIB_TYPE_CLIP},
        {"short.oxm", bytesOf("FMTR\x01\x00\x00\x00\x00"), OXMLIB_TYPE_NONE},
        {"short.bmp", bytesOf("FMTR"), OXMLIB_TYPE_STILL},
        {"text.TiF", bytesOf("nothing like an image"), OXMLIB_TYPE_STILL},
        {"empty.pgm", {}, OXMLIB_TYPE_STILL},
        {"unreadable.kps", bytesOf("x"), OXMLIB_TYPE_STILL},
        {"picture.dat", jfif, OXMLIB_TYPE_STILL},
        {"picture", jfif, OXMLIB_TYPE_STILL},
        {"picture.jpg", jfif, OXMLIB_TYPE_STILL},
        {"text.jpg", bytesOf("no marker in here"), OXMLIB_TYPE_NONE},
        {"jfif.txt", bytesOf("\0\0\0\0\0\x10JFIF\0\x01"), OXMLIB_TYPE_NONE},
        {"fmtr.txt", bytesOf("fmtr lower case"), OXMLIB_TYPE_NONE},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        oxmtest::writeWholeFile(path, c.bytes);
        EXPECT_EQ(IsOxm(path.c_str()), c.type) << c.name;
    }
    // A JPEG without a JFIF header (an Adobe segment first) is a JPEG too.
    EXPECT_EQ(IsOxm(stilltest::fixture("stored_rgb.jpg").c_str()), OXMLIB_TYPE_STILL);
}

TEST(TypeProbe, PathsThatAreNoFileAreNone) {
    oxmtest::TempDir dir;
    const std::string folder = dir.file("folder.bmp");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(IsOxm(folder.c_str()), OXMLIB_TYPE_NONE);
    EXPECT_EQ(IsOxm(dir.path().c_str()), OXMLIB_TYPE_NONE);
    EXPECT_EQ(IsOxm("/"), OXMLIB_TYPE_NONE);
    EXPECT_EQ(IsOxm("//"), OXMLIB_TYPE_NONE);
    EXPECT_EQ(IsOxm(nullptr), OXMLIB_TYPE_NONE);
    EXPECT_EQ(IsOxm(dir.file("missing.bmp").c_str()), OXMLIB_TYPE_NONE);
}

}  // namespace
