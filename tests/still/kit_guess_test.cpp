// The kit's one decision of a still's format: the table's order, its
// extensions, letter case and the text after the last dot of the name only,
// and a JPEG by its first bytes under any name.
#include <gtest/gtest.h>

#include <cstring>

#include "image_kit.h"

namespace {

using oxm::kit::Format;

// The format the decision gives for bytes that begin FF D8 FF under any name; isJpeg holds for it
// and not for format 0.
constexpr Format kJpeg = 15;

// Each name is tried alone and with four text bytes that cannot start a JPEG, so both calls must
// agree on the name's answer. Only the text after the last dot counts, whole and in any letter
// case: "x.jpg.bmp" gives 0, "x.bmp.jpg" gives -1, "dir.bmp/file" ends in "bmp/file" and matches
// nothing, and "a. bmp" is not trimmed.
TEST(KitDecision, ChoosesTheFormatByTheExtensionAfterTheLastDot) {
    const struct {
        const char* path;
        Format format;  // -1: no format claims it
    } cases[] = {
        {"a.bmp", 0},       {"a.RL8", 0},        {"a.dib", 0},         {"a.gif", 1},        {"a.pcx", 2},
        {"a.tif", 3},       {"a.TIFF", 3},       {"a.TgA", 4},         {"a.afi", 4},        {"a.lbm", 5},
        {"a.iff", 5},       {"a.vid", 6},        {"a.pgm", 7},         {"a.ppm", 8},        {"a.kps", 9},
        {"a.iax", 10},      {"a.xbm", 11},       {"a.sprite", 12},     {"a.spr", 12},       {"a.pseg38pp", 13},
        {"a.PSE", 13},      {"a.pseg", 13},      {"a.Pseg3820", 13},   {"x.jpg.bmp", 0},    {"x.bmp.jpg", -1},
        {"a.jpg", -1},      {"a.jpeg", -1},      {"a.bm", -1},         {"a.bmpx", -1},      {"a.", -1},
        {"noextension", -1}, {"", -1},           {"dir.bmp/file", -1}, {"dir.x/pic.gif", 1}, {"a.b,mp", -1},
        {"a. bmp", -1},     {"a.png", 14},       {"a.PnG", 14},
    };
    const uint8_t text[] = {'t', 'e', 'x', 't'};
    for (const auto& c : cases) {
        EXPECT_EQ(oxm::kit::formatOfName(c.path), c.format) << c.path;
        EXPECT_EQ(oxm::kit::decideFormat(c.path, text, sizeof text), c.format) << c.path;
    }
    // A null name claims no format, and formatName turns kNoFormat into "none".
    EXPECT_EQ(oxm::kit::formatOfName(nullptr), oxm::kit::kNoFormat);
    EXPECT_STREQ(oxm::kit::formatName(13), "PSEG");
    EXPECT_STREQ(oxm::kit::formatName(oxm::kit::kNoFormat), "none");
}

// Only the first three bytes FF D8 FF decide, and they win even over a .bmp name. With two bytes,
// or a third byte other than FF, the name decides instead: .dat and even .jpg give -1, .bmp gives
// 0. A JFIF tag without those first bytes counts for nothing.
TEST(KitDecision, AJpegIsKnownByItsFirstThreeBytesUnderAnyName) {
    const struct {
        const char* what;
        uint8_t head[12];
        uint32_t count;
        Format format;  // for a name no format claims and for a .bmp name
        // What a .bmp name gives for the same bytes.
        Format asBmp;
    } cases[] = {
        {"JFIF", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1}, 12, kJpeg, kJpeg},
        {"Exif", {0xFF, 0xD8, 0xFF, 0xE1, 0, 16, 'E', 'x', 'i', 'f', 0, 0}, 12, kJpeg, kJpeg},
        {"comment first", {0xFF, 0xD8, 0xFF, 0xFE, 0, 12, 'L', 'a', 'v', 'c', '5', '9'}, 12, kJpeg, kJpeg},
        {"Adobe first", {0xFF, 0xD8, 0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0}, 12, kJpeg, kJpeg},
        {"three bytes only", {0xFF, 0xD8, 0xFF}, 3, kJpeg, kJpeg},
        {"two bytes only", {0xFF, 0xD8}, 2, -1, 0},
        {"no segment marker", {0xFF, 0xD8, 0x00, 0xE0}, 4, -1, 0},
        {"JFIF without the start of image", {0, 0, 0, 0, 0, 16, 'J', 'F', 'I', 'F', 0, 1}, 12, -1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(oxm::kit::decideFormat("picture.dat", c.head, c.count), c.format) << c.what;
        EXPECT_EQ(oxm::kit::decideFormat("picture.jpg", c.head, c.count), c.format) << c.what;
        EXPECT_EQ(oxm::kit::decideFormat("picture.bmp", c.head, c.count), c.asBmp) << c.what;
    }
    EXPECT_TRUE(oxm::kit::isJpeg(kJpeg));
    EXPECT_FALSE(oxm::kit::isJpeg(0));
    // With no bytes at all, the name alone decides.
    EXPECT_EQ(oxm::kit::decideFormat("a.bmp", nullptr, 0), 0);
}

}  // namespace
