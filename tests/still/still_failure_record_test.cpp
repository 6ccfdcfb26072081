// A still load that fails records why: the decoder's own reason and the
// class of the failure (with the system's code where the system failed) as
// the thread's last failure, while the text it raises stays the still's.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "OxmFile.h"
#include "kit_load.h"
#include "still/oxm_file_still.h"
#include "still/still_messages.h"
#include "still_fixture.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each case fails in a different way. The thrown text follows the name's extension, while the
// recorded reason follows the bytes: cut.bmp holds JPEG bytes, so it throws the header message but
// records a "JPEG: " reason.
TEST(StillFailureRecord, EachFailedLoadSaysWhyAndOfWhichClass) {
    Bytes cutJpeg = oxmtest::readWholeFile(stilltest::fixture("colour420.jpg"));
    // Cutting to 200 bytes keeps the JPEG's start but loses its data, so the failure is classed as
    // damaged rather than not a clip.
    cutJpeg.resize(200);
    const Bytes rgbJpeg = oxmtest::readWholeFile(stilltest::fixture("stored_rgb.jpg"));
    const Bytes odd = oxmtest::readWholeFile(stilltest::fixture("odd5x3.bmp"));
    const struct {
        const char* name;
        Bytes bytes;
        const char* thrown;  // "" when the load raises nothing
        OXMLIB_ERROR code;
        // A piece of text that must appear in the recorded cause. The cause must also name the
        // file.
        const char* reason;
    } cases[] = {
        {"cut.jpg", cutJpeg, oxm::kMsgNotValidFileType, OXMLIB_ERROR_DAMAGED, "JPEG: "},
        {"cut.bmp", cutJpeg, oxm::kMsgStillCannotReadHeader, OXMLIB_ERROR_DAMAGED, "JPEG: "},
        {"rgb.jpg", rgbJpeg, oxm::kMsgNotValidFileType, OXMLIB_ERROR_UNSUPPORTED, "grey or YCbCr"},
        {"text.jpg", {'t', 'e', 'x', 't'}, oxm::kMsgNotValidFileType, OXMLIB_ERROR_NOT_A_CLIP, "neither a JPEG"},
        {"broken.bmp", {'B', 'M', 'x'}, oxm::kMsgStillCannotReadHeader, OXMLIB_ERROR_DAMAGED, "BMP: "},
        {"odd.bmp", odd, "", OXMLIB_ERROR_UNSUPPORTED, "the width must be even"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const stilltest::KitLoaded got = stilltest::loadBytes(c.bytes, c.name);
        EXPECT_EQ(got.still.thrown, c.thrown);
        // No case delivers a picture, not even odd.bmp, which raises nothing.
        EXPECT_FALSE(got.still.delivered);
        EXPECT_EQ(got.code, c.code) << got.cause;
        EXPECT_NE(got.cause.find(c.reason), std::string::npos) << got.cause;
        EXPECT_NE(got.cause.find(c.name), std::string::npos) << got.cause;
    }
}

// Both names fail as not found, whichever message each raises, so the recorded class comes from
// the system's failure to open the file and not from the still's text.
TEST(StillFailureRecord, AFileThatIsNotThereIsNotFoundWithTheSystemsCode) {
    oxmtest::TempDir dir;
    const struct {
        const char* name;
        const char* thrown;
    } cases[] = {
        {"missing.bmp", oxm::kMsgStillCannotOpen},
        {"missing.jpg", oxm::kMsgNotValidFileType},  // no kit format claims the name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const stilltest::KitLoaded got = stilltest::loadPath(dir.file(c.name));
        EXPECT_EQ(got.still.thrown, c.thrown);
        EXPECT_EQ(got.code, OXMLIB_ERROR_NOT_FOUND) << got.cause;
#ifndef _WIN32
        EXPECT_EQ(OxmLib_LastSystemError(), ENOENT);
#endif
    }
}

// The header is read while the file exists, so width and height are known. The file is then
// removed, so the failure can come only from the first pixel read.
TEST(StillFailureRecord, AStillWhoseFileVanishedAfterItsHeaderFailsItsFirstRead) {
    oxmtest::TempDir dir;
    for (const char* name : {"p.bmp", "p.jpg"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        oxmtest::writeWholeFile(path, oxmtest::readWholeFile(stilltest::fixture(
                                          std::string(name) == "p.bmp" ? "rgb24.bmp" : "colour420.jpg")));
        OxmFile_Still still(path.c_str());
        uint32_t width = 0, height = 0;
        still.GetRAWVideoDataResolution(width, height);
        ASSERT_GT(width, 0u);
        // Removing the file after the resolution query and before ReadData is what lets the test
        // tell a failed read from a failed header.
        ASSERT_EQ(std::remove(path.c_str()), 0);
        std::vector<uint8_t> video(size_t(width) * height * 2);
        bool done = true;
        const char* thrown = "";
        try {
            // Only frame 0's video buffer and its done flag are passed; every other out-pointer is
            // null.
            still.ReadData(0, video.data(), &done, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr);
        } catch (const char* message) {
            thrown = message;
        }
        // The format decided with the header is kept: the messages are those
        // of the decoders in turn, the class the system's.
        EXPECT_STREQ(thrown, std::string(name) == "p.bmp" ? oxm::kMsgStillCannotOpen : oxm::kMsgNotValidFileType);
        EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_NOT_FOUND);
        // Resetting done to true means the false checked below must have been written by this
        // second read.
        done = true;
        // A later read of frame 1, after the failed one, raises nothing and reports the frame as
        // not done.
        still.ReadData(1, video.data(), &done, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_FALSE(done);
    }
}

}  // namespace
