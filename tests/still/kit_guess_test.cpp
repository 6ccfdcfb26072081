// The kit's guess: the table's order, its extensions, letter case, and the
// text after the last dot of the name only.
#include <gtest/gtest.h>

#include "image_kit.h"

namespace {

TEST(KitGuess, ChoosesTheFormatByTheExtensionAfterTheLastDot) {
    const struct {
        const char* path;
        int32_t format;  // -1: no format claims it
    } cases[] = {
        {"a.bmp", 0},       {"a.RL8", 0},        {"a.dib", 0},         {"a.gif", 1},        {"a.pcx", 2},
        {"a.tif", 3},       {"a.TIFF", 3},       {"a.TgA", 4},         {"a.afi", 4},        {"a.lbm", 5},
        {"a.iff", 5},       {"a.vid", 6},        {"a.pgm", 7},         {"a.ppm", 8},        {"a.kps", 9},
        {"a.iax", 10},      {"a.xbm", 11},       {"a.sprite", 12},     {"a.spr", 12},       {"a.pseg38pp", 13},
        {"a.PSE", 13},      {"x.jpg.bmp", 0},    {"x.bmp.jpg", -1},    {"a.jpg", -1},       {"a.bm", -1},
        {"a.bmpx", -1},     {"a.", -1},          {"noextension", -1},  {"", -1},            {"dir.bmp/file", -1},
        {"dir.x/pic.gif", 1}, {"a.b,mp", -1},    {"a. bmp", -1},     {"a.png", 14},       {"a.PnG", 14},
    };
    for (const auto& c : cases) {
        int32_t format = 77;
        const int32_t result = oxm::kit::guessType(c.path, &format);
        if (c.format < 0) {
            EXPECT_NE(result, oxm::kit::kOk) << c.path;
        } else {
            EXPECT_EQ(result, oxm::kit::kOk) << c.path;
            EXPECT_EQ(format, c.format) << c.path;
        }
    }
    int32_t format = 0;
    EXPECT_NE(oxm::kit::guessType(nullptr, &format), oxm::kit::kOk);
}

}  // namespace
