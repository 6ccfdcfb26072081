// What the probe and the opens make of names that are no regular file, and
// of JPEG files by their first bytes. A FIFO used to block every open (and,
// in the flat calls, the cache for every thread): an alarm turns a block
// into a failed test instead of a hung one.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;

class NotRegularFiles : public ::testing::Test {
protected:
    void SetUp() override { ::alarm(60); }
    void TearDown() override { ::alarm(0); }
    TempDir dir;
};

TEST_F(NotRegularFiles, AreNeitherClipNorStillAndNothingWaitsOnThem) {
    const std::string fifo = dir.file("pipe.oxm");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const std::string fifoStill = dir.file("pipe.jpg");
    ASSERT_EQ(0, ::mkfifo(fifoStill.c_str(), 0600));
    for (const std::string& name : {fifo, fifoStill, std::string("/dev/null"), std::string("/dev/zero")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(IsOxm(name.c_str()), OXMLIB_TYPE_NONE);
        EXPECT_NE(std::string(OxmLib_LastError()).find("no regular file"), std::string::npos) << OxmLib_LastError();
        EXPECT_EQ(messageRaisedBy([&] { OxmFile clip(name.c_str()); }), "Could not open unaligned file handle.");
        EXPECT_NE(std::string(OxmLib_LastError()).find("not a regular file"), std::string::npos)
            << OxmLib_LastError();
        EXPECT_EQ(ReadOxmNumberOfFrames(name.c_str()), 0u);
        EXPECT_FALSE(GetOxmResolution(name.c_str(), nullptr, nullptr));
    }
    EXPECT_FALSE(BuildOxmFile(fifo.c_str(), 720, 480, true, false, true));
    struct stat st;
    ASSERT_EQ(0, ::stat(fifo.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

// For a name whose extension the kit does not claim, the first three bytes
// decide: FF D8 FF starts every JPEG, whatever segment comes first.
TEST(JpegMarkers, TheStartOfAJpegMakesAStillAndNothingElseDoes) {
    TempDir dir;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        OXMLIB_TYPE type;
    } cases[] = {
        {"JFIF", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01}, OXMLIB_TYPE_STILL},
        {"Exif", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0x00, 0x00}, OXMLIB_TYPE_STILL},
        {"comment first", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x10, 'L', 'a', 'v', 'c', 0x00, 0x00}, OXMLIB_TYPE_STILL},
        {"Adobe first", {0xFF, 0xD8, 0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0x00}, OXMLIB_TYPE_STILL},
        {"three bytes", {0xFF, 0xD8, 0xFF}, OXMLIB_TYPE_STILL},
        {"two bytes", {0xFF, 0xD8}, OXMLIB_TYPE_NONE},
        {"no start of image", {0x00, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0x00, 0x00}, OXMLIB_TYPE_NONE},
        {"JFIF text alone", {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01}, OXMLIB_TYPE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(std::string("camera-") + std::to_string(&c - cases) + ".bin");
        writeWholeFile(path, c.bytes);
        EXPECT_EQ(IsOxm(path.c_str()), c.type);
    }
}

}  // namespace
