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

// Bytes 6 to 9 decide for a name whose extension the kit does not claim.
TEST(JpegMarkers, JfifAndExifAreStillsAndNothingElseIs) {
    TempDir dir;
    struct Case {
        const char* marker;
        OXMLIB_TYPE type;
    } cases[] = {
        {"JFIF", OXMLIB_TYPE_STILL},
        {"Exif", OXMLIB_TYPE_STILL},
        {"EXIF", OXMLIB_TYPE_NONE},
        {"Exig", OXMLIB_TYPE_NONE},
        {"exif", OXMLIB_TYPE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        const auto m = [&](int i) { return static_cast<uint8_t>(c.marker[i]); };
        const std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, m(0), m(1),
                                            m(2), m(3), 0x00, 0x00, 0x4D, 0x4D, 0x00, 0x2A};
        const std::string path = dir.file(std::string("camera-") + c.marker + ".bin");
        writeWholeFile(path, bytes);
        EXPECT_EQ(IsOxm(path.c_str()), c.type);
    }
    // Ten bytes are needed to see the marker at all.
    const std::string cut = dir.file("cut.bin");
    writeWholeFile(cut, {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i'});
    EXPECT_EQ(IsOxm(cut.c_str()), OXMLIB_TYPE_NONE);
}

}  // namespace
