// The kit's BMP reader over files written byte by byte: every header size,
// both line orders, short palettes, run-length coding with its escapes,
// colour masks, and the files it must refuse, each with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bmp_writer.h"
#include "base/still_limits.h"
#include "still/still_messages.h"
#include "still_fixture.h"
#include "kit_load.h"
#include "still_load.h"

namespace {

using stilltest::BmpFields;
using stilltest::Pixel;
using stilltest::Truth;

using stilltest::expectPicture;
using stilltest::expectRefusedAtHeader;
using stilltest::KitLoaded;
using stilltest::truthOf;

KitLoaded load(const std::vector<uint8_t>& bytes) { return stilltest::loadBytes(bytes, "picture.bmp"); }

// A 4 x 2 picture: eight colours, top line first.
const std::vector<Pixel> kColours = {
    {255, 0, 0, 255},   {0, 255, 0, 255},     {0, 0, 255, 255},  {255, 255, 255, 255},
    {10, 20, 30, 255},  {200, 100, 50, 255},  {0, 0, 0, 255},    {128, 128, 128, 255}};

std::vector<uint8_t> bgrLine(const std::vector<Pixel>& pixels, size_t from) {
    std::vector<uint8_t> line(12);
    for (size_t x = 0; x < 4; ++x) {
        line[3 * x] = pixels[from + x].b;
        line[3 * x + 1] = pixels[from + x].g;
        line[3 * x + 2] = pixels[from + x].r;
    }
    return line;
}

TEST(KitBmp, EveryHeaderSizeReadsTheSamePicture) {
    for (uint32_t header : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        SCOPED_TRACE(header);
        BmpFields s;
        s.headerBytes = header;
        s.width = 4;
        s.height = 2;
        s.pixels = stilltest::paddedLines({bgrLine(kColours, 4), bgrLine(kColours, 0)});  // bottom line first
        expectPicture(load(bmpFile(s)), truthOf(4, 2, kColours), false);
    }
}

TEST(KitBmp, TopDownAndBottomUpPalettePicturesAgree) {
    // Indices 0..7 into an eight-entry palette, with biClrUsed saying so.
    BmpFields s;
    s.width = 4;
    s.height = 2;
    s.bits = 8;
    s.coloursUsed = 8;
    for (const Pixel& p : kColours) s.palette.push_back(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
    s.pixels = stilltest::paddedLines({{4, 5, 6, 7}, {0, 1, 2, 3}});
    expectPicture(load(bmpFile(s)), truthOf(4, 2, kColours), false);
    s.height = -2;
    s.pixels = stilltest::paddedLines({{0, 1, 2, 3}, {4, 5, 6, 7}});
    expectPicture(load(bmpFile(s)), truthOf(4, 2, kColours), false);
    // The same at 4 bits a pixel, top down.
    s.bits = 4;
    s.pixels = stilltest::paddedLines({{0x01, 0x23}, {0x45, 0x67}});
    expectPicture(load(bmpFile(s)), truthOf(4, 2, kColours), false);
}

TEST(KitBmp, AShortPaletteLeavesTheOtherEntriesBlack) {
    // Two entries of 256 (biClrUsed 2); index 5 names none and shows black.
    BmpFields s;
    s.width = 2;
    s.height = 1;
    s.bits = 8;
    s.coloursUsed = 2;
    s.palette = {0xFF0000, 0x00FF00};
    s.pixels = stilltest::paddedLines({{1, 5}});
    expectPicture(load(bmpFile(s)), truthOf(2, 1, {{0, 255, 0, 255}, {0, 0, 0, 255}}), false);
    // A palette cut short by where the pixels start: biClrUsed 0 promises 256.
    s.coloursUsed = 0;
    s.pixels = stilltest::paddedLines({{0, 1}});
    expectPicture(load(bmpFile(s)), truthOf(2, 1, {{255, 0, 0, 255}, {0, 255, 0, 255}}), false);
}

// Palette of four colours for the run-length cases; index k is colour k.
const std::vector<uint32_t> kRunPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
const Pixel kK{0, 0, 0, 255}, kR{255, 0, 0, 255}, kG{0, 255, 0, 255}, kB{0, 0, 255, 255};

TEST(KitBmp, RunLengthCodingWithEveryEscape) {
    // 6 x 3, bottom line first in the file:
    //   line 0 (bottom): run of 3 x 1, then 3 stored pixels 2 3 2 (padded), end of line
    //   line 1: move 2 right and 1 up (to line 2), so line 1 stays index 0
    //   line 2 (top) from column 2: run of 4 x 3, end of picture
    BmpFields s;
    s.width = 6;
    s.height = 3;
    s.bits = 8;
    s.compression = 1;
    s.palette = kRunPalette;
    s.pixels = {3, 1, 0, 3, 2, 3, 2, 0, 0, 0, 0, 2, 2, 1, 4, 3, 0, 1};
    const Truth want = truthOf(6, 3, {kK, kK, kB, kB, kB, kB, kK, kK, kK, kK, kK, kK, kR, kR, kR, kG, kB, kG});
    expectPicture(load(bmpFile(s)), want, false);

    // The same at 4 bits: runs alternate two indices, stored pixels are nibbles.
    s.bits = 4;
    s.compression = 2;
    s.pixels = {3, 0x11, 0, 3, 0x23, 0x20, 0, 0, 0, 2, 2, 1, 4, 0x33, 0, 1};
    expectPicture(load(bmpFile(s)), want, false);
    // Alternating runs: 5 pixels of 0x12 are 1 2 1 2 1.
    s.height = 1;
    s.pixels = {5, 0x12, 1, 0x30, 0, 1};
    expectPicture(load(bmpFile(s)), truthOf(6, 1, {kR, kG, kR, kG, kR, kB}), false);
}

TEST(KitBmp, RunLengthEscapesThatLeaveThePictureAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> coded;
        const char* cause;
    } cases[] = {
        {"a run past the stored line", {9, 1, 0, 1}, "passes the line's end"},
        {"stored pixels past the line", {0, 9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1}, "pass the line's end"},
        {"a move above the picture", {0, 2, 0, 5, 0, 1}, "leaves the picture"},
        {"a move past the line", {0, 2, 20, 0, 0, 1}, "leaves the picture"},
        {"a run after the last line", {0, 0, 0, 0, 0, 0, 1, 1}, "passes the line's end"},
        {"data that stops half way", {2, 1, 0, 0}, "ends before the picture does"},
        {"stored pixels cut short", {0, 5, 1, 1}, "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpFields s;
        s.width = 6;
        s.height = 2;
        s.bits = 8;
        s.compression = 1;
        s.palette = kRunPalette;
        s.pixels = c.coded;
        s.pixels.resize(std::max<size_t>(s.pixels.size(), 1), 0);
        const KitLoaded got = load(bmpFile(s));
        EXPECT_EQ(got.still.thrown, "");
        EXPECT_EQ(got.still.width, 6u);
        EXPECT_FALSE(got.still.delivered);
        EXPECT_NE(got.cause.find(c.cause), std::string::npos) << got.cause;
    }
}

TEST(KitBmp, SixteenBitPixelsThroughTheirMasksComeAsColour) {
    // Fields narrower than 8 bits repeat their high bits below them.
    struct Case {
        const char* what;
        uint32_t header, compression;
        std::vector<uint32_t> masks;
        std::vector<uint16_t> pixels;
    } cases[] = {
        {"5-6-5 masks after a 40-byte header", 40, 3, {0xF800, 0x07E0, 0x001F},
         {0xF800, 0x07E0, 0x001F, 0x8410}},
        {"5-5-5 without masks", 40, 0, {}, {0x7C00, 0x03E0, 0x001F, 0x4210}},
        {"5-6-5 masks inside a 56-byte header", 56, 3, {0xF800, 0x07E0, 0x001F, 0}, {0xF800, 0x07E0, 0x001F, 0x8410}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpFields s;
        s.headerBytes = c.header;
        s.width = 4;
        s.height = 1;
        s.bits = 16;
        s.compression = c.compression;
        s.masks = c.masks;
        for (uint16_t p : c.pixels) s.pixels.insert(s.pixels.end(), {uint8_t(p), uint8_t(p >> 8)});
        // 0x8410 in 5-6-5 is 16, 32, 16: 132, 130, 132; 0x4210 in 5-5-5 is 16 each: 132.
        const uint8_t greenOfGrey = c.compression == 0 ? 132 : 130;
        expectPicture(load(bmpFile(s)),
                      truthOf(4, 1, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {132, greenOfGrey, 132, 255}}),
                      false);
    }
}

TEST(KitBmp, ThirtyTwoBitPixelsKeepAlphaOnlyWhereTheFileHasIt) {
    const std::vector<uint8_t> stored = {0x30, 0x20, 0x10, 0x40, 0x01, 0x02, 0x03, 0xC0};  // B G R A x 2
    const Truth withAlpha = truthOf(2, 1, {{0x10, 0x20, 0x30, 0x40}, {0x03, 0x02, 0x01, 0xC0}});
    BmpFields s;
    s.width = 2;
    s.height = 1;
    s.bits = 32;
    s.pixels = stored;
    // Plain: the fourth byte is the key.
    expectPicture(load(bmpFile(s)), withAlpha, true);
    // Masks with an alpha mask in a 124-byte header.
    s.headerBytes = 124;
    s.compression = 3;
    s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    expectPicture(load(bmpFile(s)), withAlpha, true);
    // Four masks named by coding 6: after a 40-byte header, or three inside
    // a 52-byte header and the alpha mask after it.
    s.compression = 6;
    for (uint32_t header : {40u, 52u}) {
        s.headerBytes = header;
        expectPicture(load(bmpFile(s)), withAlpha, true);
    }
    s.compression = 3;
    // Three masks after a 40-byte header: no alpha.
    s.headerBytes = 40;
    s.masks.resize(3);
    expectPicture(load(bmpFile(s)), withAlpha, false);
    // Masks in another order: R in the low byte.
    s.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
    expectPicture(load(bmpFile(s)), truthOf(2, 1, {{0x30, 0x20, 0x10, 0x40}, {0x01, 0x02, 0x03, 0xC0}}), false);
}

TEST(KitBmp, AnEmbeddedProfileIsIgnored) {
    BmpFields s;
    s.headerBytes = 124;
    s.width = 4;
    s.height = 2;
    s.colourSpace = 0x4D424544;  // 'MBED'
    s.profile = std::vector<uint8_t>(200, 0xA5);
    s.pixels = stilltest::paddedLines({bgrLine(kColours, 4), bgrLine(kColours, 0)});
    expectPicture(load(bmpFile(s)), truthOf(4, 2, kColours), false);
}

TEST(KitBmp, FilesItCannotReadAreRefusedAtTheHeaderWithTheirReason) {
    auto plain = [] {
        BmpFields s;
        s.width = 4;
        s.height = 2;
        s.pixels = stilltest::paddedLines({bgrLine(kColours, 4), bgrLine(kColours, 0)});
        return s;
    };
    BmpFields png = plain();
    png.compression = 5;
    png.bits = 0;
    expectRefusedAtHeader(load(bmpFile(png)), "embedded PNG");
    BmpFields jpeg = plain();
    jpeg.compression = 4;
    jpeg.bits = 0;
    expectRefusedAtHeader(load(bmpFile(jpeg)), "embedded JPEG");
    BmpFields odd = plain();
    odd.headerBytes = 20;
    expectRefusedAtHeader(load(bmpFile(odd)), "header size 20");
    BmpFields huge = plain();
    huge.width = int32_t(oxm::kMaxStillSide) + 1;
    expectRefusedAtHeader(load(bmpFile(huge)), "largest still");
    BmpFields masksOnEight = plain();
    masksOnEight.bits = 8;
    masksOnEight.compression = 3;
    masksOnEight.palette = {0};
    expectRefusedAtHeader(load(bmpFile(masksOnEight)), "neither 16 nor 32");
    BmpFields scattered = plain();
    scattered.bits = 16;
    scattered.compression = 3;
    scattered.masks = {0xF00F, 0x0FF0, 0};
    expectRefusedAtHeader(load(bmpFile(scattered)), "not fields");

    // Cut short: the last line's bytes are missing.
    std::vector<uint8_t> cut = bmpFile(plain());
    cut.resize(cut.size() - 4);
    expectRefusedAtHeader(load(cut), "where the picture needs");
}

TEST(KitBmp, DecompressionBombsAreRefusedBeforeTheirPixels) {
    // 70 bytes declaring the largest picture: plain, and run-length coded.
    BmpFields s;
    s.width = int32_t(oxm::kMaxStillSide);
    s.height = int32_t(oxm::kMaxStillSide);
    s.bits = 24;
    s.pixels = std::vector<uint8_t>(16, 0);
    expectRefusedAtHeader(load(bmpFile(s)), "where the picture needs");
    s.bits = 8;
    s.compression = 1;
    s.palette = {0};
    s.pixels = {255, 0, 255, 0, 0, 1};
    expectRefusedAtHeader(load(bmpFile(s)), "cannot make");
}

}  // namespace
