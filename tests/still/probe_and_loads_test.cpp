// The type probe and the still's loads ask one table: every still fixture of
// the suite (and files of the kit's older formats and JPEGs that begin with
// other segments) goes through both, and they agree. A file the probe calls
// a still is never refused by the loads as no image at all; a file it calls
// neither is refused that way, and nothing it calls neither is delivered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "OxmFile.h"
#include "kit_load.h"
#include "older_kit_writers.h"
#include "still/still_messages.h"
#include "still_fixture.h"
#include "temp_dir.h"

namespace {

using stilltest::Bytes;

// What the probe says of `path` and what the loads make of it agree.
void expectAgreement(const std::string& path) {
    SCOPED_TRACE(path);
    const OXMLIB_TYPE type = IsOxm(path.c_str());
    const stilltest::KitLoaded got = stilltest::loadPath(path);
    const bool refusedAsNoImage =
        got.still.thrown == oxm::kMsgNotValidFileType && got.code == OXMLIB_ERROR_NOT_A_CLIP;
    EXPECT_NE(type, OXMLIB_TYPE_CLIP);
    if (type == OXMLIB_TYPE_STILL) {
        EXPECT_FALSE(refusedAsNoImage) << got.cause;
    } else {
        EXPECT_TRUE(refusedAsNoImage) << got.still.thrown << " / " << got.cause;
        EXPECT_FALSE(got.still.delivered);
    }
}

TEST(ProbeAndLoads, AgreeOnEveryStillFixture) {
    size_t walked = 0, stills = 0;
    for (const auto& entry : std::filesystem::directory_iterator(stilltest::fixture(""))) {
        if (!entry.is_regular_file()) continue;
        expectAgreement(entry.path().string());
        ++walked;
        stills += IsOxm(entry.path().string().c_str()) == OXMLIB_TYPE_STILL;
    }
    // The walk saw the fixtures: the images among them are stills.
    EXPECT_GE(walked, 60u);
    EXPECT_GE(stills, 50u);
}

// A JPEG fixture with a segment put in front of its own first one.
Bytes withFirstSegment(const Bytes& jpeg, const Bytes& segment) {
    Bytes out(jpeg.size() + segment.size());
    std::copy(jpeg.begin(), jpeg.begin() + 2, out.begin());
    std::copy(segment.begin(), segment.end(), out.begin() + 2);
    std::copy(jpeg.begin() + 2, jpeg.end(), out.begin() + 2 + static_cast<std::ptrdiff_t>(segment.size()));
    return out;
}

TEST(ProbeAndLoads, AgreeOnJpegsUnderAnyNameAndTheOlderKitFormats) {
    oxmtest::TempDir dir;
    const Bytes jpeg = oxmtest::readWholeFile(stilltest::fixture("colour420.jpg"));
    const Bytes comment = withFirstSegment(jpeg, {0xFF, 0xFE, 0x00, 0x06, 'L', 'a', 'v', 'c'});
    const Bytes adobe = withFirstSegment(jpeg, {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0,
                                                0, 1});
    std::vector<uint8_t> pseg = stilltest::psegFile(stilltest::psegDescriptor(16, 2), {});
    const struct {
        const char* name;
        Bytes bytes;
        bool delivers;
    } files[] = {
        {"comment.jpg", comment, true},
        {"adobe.jpg", adobe, true},
        {"comment.bmp", comment, true},
        {"comment", comment, true},
        {"comment-cut.jpg", Bytes(comment.begin(), comment.begin() + 40), false},
        {"text.jpg", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'}, false},
        {"scan.iax", Bytes(1024, 0x80), true},
        {"grab.vid", stilltest::yuv12cFile(4, 1, Bytes(6, 0)), true},
        {"page.pseg3820", pseg, true},
        {"pic.kps", stilltest::kipsFile(2, 2, {0, 1, 1, 0}), true},
        {"pic.pal", Bytes(1024, 0x40), false},
    };
    for (const auto& f : files) oxmtest::writeWholeFile(dir.file(f.name), f.bytes);
    for (const auto& f : files) {
        expectAgreement(dir.file(f.name));
        EXPECT_EQ(stilltest::loadPath(dir.file(f.name)).still.delivered, f.delivers) << f.name;
    }
}

}  // namespace
