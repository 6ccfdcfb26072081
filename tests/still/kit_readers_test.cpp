// The kit's sprite, netpbm, PNG and GIF readers over files written byte by
// byte or damaged on purpose: what they decode, and what they refuse with
// which reason, before any pixel is allocated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sprite_writer.h"
#include "base/still_limits.h"
#include "still/still_messages.h"
#include "still_fixture.h"
#include "kit_load.h"
#include "still_load.h"
#include "temp_dir.h"

namespace {

using stilltest::Pixel;
using stilltest::SpriteFields;
using stilltest::Truth;
using Bytes = std::vector<uint8_t>;

using stilltest::expectNoPicture;
using stilltest::expectPicture;
using stilltest::expectRefusedAtHeader;
using stilltest::KitLoaded;
using stilltest::truthOf;

KitLoaded load(const Bytes& bytes, const char* name) { return stilltest::loadBytes(bytes, name); }

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

const Pixel kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255},
    kBlue{0, 0, 255, 255};

TEST(KitSprite, PaletteDefaultPaletteAndColourSprites) {
    struct Case {
        const char* what;
        SpriteFields sprite;
        std::vector<Pixel> want;
    } cases[] = {
        {"8 bits, own palette (mode 28)", {28, 8, 4, 1, {0xFF0000, 0x00FF00, 0x0000FF}, {2, 1, 0, 2}},
         {kBlue, kGreen, kRed, kBlue}},
        {"2 bits, own palette (new format)", {stilltest::newSpriteMode(2), 2, 4, 1,
          {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, {3, 2, 1, 0}}, {kBlue, kGreen, kRed, kBlack}},
        {"1 bit, the desktop's two colours (mode 25)", {25, 1, 4, 1, {}, {0, 1, 1, 0}},
         {kWhite, kBlack, kBlack, kWhite}},
        {"4 bits, the desktop's sixteen colours (mode 12)", {12, 4, 4, 1, {}, {0, 7, 11, 10}},
         {kWhite, kBlack, {0xDD, 0, 0, 255}, {0, 0xCC, 0, 255}}},
        // Index bits B3 G3 G2 R3 B2 R2 T1 T0; each component is its two bits
        // over the tint, times 17.
        {"8 bits, the desktop's 256 colours (mode 28)", {28, 8, 4, 1, {}, {0x00, 0xFF, 0x13, 0xC0}},
         {kBlack, kWhite, {187, 51, 51, 255}, {0, 136, 136, 255}}},
        {"32 bits (new format)", {stilltest::newSpriteMode(6), 32, 4, 1, {},
          {0x0000FF, 0x00FF00, 0xFF0000, 0x302010}}, {kRed, kGreen, kBlue, {0x10, 0x20, 0x30, 255}}},
        {"16 bits (new format)", {stilltest::newSpriteMode(5), 16, 4, 1, {}, {0x001F, 0x03E0, 0x7C00, 0x4210}},
         {kRed, kGreen, kBlue, {132, 132, 132, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectPicture(load(stilltest::spriteFile(c.sprite), "p.spr"), truthOf(4, 1, c.want));
    }
    // Two lines, each of its own words: the top line comes first.
    SpriteFields two{28, 8, 2, 2, {0xFF0000, 0x00FF00}, {0, 1, 1, 0}};
    expectPicture(load(stilltest::spriteFile(two), "p.sprite"), truthOf(2, 2, {kRed, kGreen, kGreen, kRed}));
}

TEST(KitSprite, SpritesItCannotReadAreRefusedAtTheHeader) {
    SpriteFields good{28, 8, 4, 1, {0xFF0000}, {0, 0, 0, 0}};
    SpriteFields selector = good;
    selector.mode = 0x00012340;  // even and past the old modes: a mode selector's address
    expectRefusedAtHeader(load(stilltest::spriteFile(selector), "p.spr"), "selector");
    SpriteFields text = good;
    text.mode = 3;
    expectRefusedAtHeader(load(stilltest::spriteFile(text), "p.spr"), "no graphics mode");
    Bytes cut = stilltest::spriteFile(good);
    cut.resize(cut.size() - 1);
    expectRefusedAtHeader(load(cut, "p.spr"), "cannot hold");
    Bytes none = stilltest::spriteFile(good);
    none[0] = 0;
    expectRefusedAtHeader(load(none, "p.spr"), "no sprite");
}

TEST(KitNetpbm, WideSamplesAreRoundedToEightBits) {
    // 65535: 0x80 is just under half a step (0), 0x81 just over (1).
    const Bytes wide = {'P', '5', '\n', '4', ' ', '1', '\n', '6', '5', '5', '3', '5', '\n',
                        0x00, 0x80, 0x00, 0x81, 0xFF, 0xFF, 0x80, 0x00};
    const Pixel g0{0, 0, 0, 255}, g1{1, 1, 1, 255}, g255{255, 255, 255, 255}, g128{128, 128, 128, 255};
    expectPicture(load(wide, "p.pgm"), truthOf(4, 1, {g0, g1, g255, g128}));
    // A plain maximum of 1000: 1 is a quarter step (0), 2 half of one (1).
    expectPicture(load(text("P2\n# made by hand\n4 1 1000\n1 2 1000 502\n"), "p.pgm"),
                  truthOf(4, 1, {g0, g1, g255, g128}));
    // A plain bitmap may run its digits together.
    expectPicture(load(text("P1\n4 1\n0110"), "p.ppm"), truthOf(4, 1, {kWhite, kBlack, kBlack, kWhite}));
}

TEST(KitNetpbm, FilesItCannotReadAreRefused) {
    expectRefusedAtHeader(load(text("P6\n4 4\n255\n" + std::string(47, 'x')), "p.ppm"), "needs at least 48");
    expectRefusedAtHeader(load(text("P5\n16384 16384\n65535\n"), "p.pgm"), "needs at least");
    expectRefusedAtHeader(load(text("P5\n16385 1\n255\n" + std::string(16385, 'x')), "p.pgm"), "at most 16384");
    expectRefusedAtHeader(load(text("P5\n2 1\n0\nxx"), "p.pgm"), "maximum value");
    expectRefusedAtHeader(load(text("P2\n2 1\n70000\n1 1"), "p.pgm"), "maximum value");
    expectRefusedAtHeader(load(text("P9\n2 1\n255\nxx"), "p.pgm"), "P1 to P6");
    expectNoPicture(load(text("P2\n2 1\n100\n50 101\n"), "p.pgm"), "exceeds the maximum");
    expectNoPicture(load(text("P2\n2 1\n100\n50 x1\n"), "p.pgm"), "missing");
    expectNoPicture(load(Bytes{'P', '5', '\n', '2', ' ', '1', '\n', '9', '\n', 3, 10}, "p.pgm"), "exceeds the maximum");
}

// PNG chunks with their check sums, for files the tools will not write.
uint32_t crc32Of(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBe32(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

void chunk(Bytes& file, const char* type, const Bytes& data) {
    putBe32(file, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    file.insert(file.end(), body.begin(), body.end());
    putBe32(file, crc32Of(body.data(), body.size()));
}

Bytes pngDeclaring(uint32_t width, uint32_t height, const Bytes& idat) {
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    putBe32(ihdr, width);
    putBe32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk(file, "IHDR", ihdr);
    chunk(file, "IDAT", idat);
    chunk(file, "IEND", {});
    return file;
}

TEST(KitPng, LibpngErrorsAreFailedLoadsAndItsWarningsAreNot) {
    const Bytes good = oxmtest::readWholeFile(stilltest::fixture("png_im_rgb.png"));
    const Truth colour = stilltest::readTruth(stilltest::fixture("truth_colour.ppm"));
    // An ancillary chunk with a bad check sum: a warning, and the picture.
    Bytes warned = good;
    Bytes text;
    chunk(text, "tEXt", Bytes{'k', 0, 'v'});
    text[text.size() - 1] ^= 0xFF;
    warned.insert(warned.begin() + 33, text.begin(), text.end());  // after the signature and IHDR
    expectPicture(load(warned, "p.png"), colour);
    // A bad check sum on the pixels' chunk: an error, and no picture.
    Bytes corrupt = good;
    for (size_t at = 8; at + 8 < corrupt.size();) {
        const uint32_t length = uint32_t(corrupt[at]) << 24 | uint32_t(corrupt[at + 1]) << 16 |
                                uint32_t(corrupt[at + 2]) << 8 | corrupt[at + 3];
        if (std::string(corrupt.begin() + long(at) + 4, corrupt.begin() + long(at) + 8) == "IDAT") {
            corrupt[at + 8 + length] ^= 0xFF;
            break;
        }
        at += 12 + length;
    }
    expectNoPicture(load(corrupt, "p.png"), "PNG: ");
    // Cut short inside the pixels.
    Bytes cut = good;
    cut.resize(cut.size() - 30);
    expectNoPicture(load(cut, "p.png"), "PNG: ");
}

TEST(KitPng, AChunkClaimingMoreThanTheFileFailsWithoutTakingItsLength) {
    // A text chunk before the pixels claiming 2 GiB in a file of a few
    // hundred bytes: the load fails for the file's end, not for memory.
    Bytes file = oxmtest::readWholeFile(stilltest::fixture("png_im_rgb.png"));
    const Bytes claim = {0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't', 'k', 'e', 'y', 0};
    file.insert(file.begin() + 33, claim.begin(), claim.end());
    expectRefusedAtHeader(load(file, "p.png"), "cut short");
}

TEST(KitPng, PicturesPastTheLimitOrTheirDataAreRefusedAtTheHeader) {
    // A few bytes of coded data cannot make 16384 x 16384 colour pixels.
    expectRefusedAtHeader(load(pngDeclaring(oxm::kMaxStillSide, oxm::kMaxStillSide, Bytes(64, 0)), "p.png"),
                          "too short");
    expectRefusedAtHeader(load(pngDeclaring(oxm::kMaxStillSide + 1, 2, Bytes(64, 0)), "p.png"), "PNG: ");
    expectRefusedAtHeader(load(text("not a png at all"), "p.png"), "signature");
}

TEST(KitGif, BombsAndBrokenFilesAreRefusedBeforeTheirPixels) {
    // 35 bytes declaring a 65535 x 65535 picture, and one of 16384 x 16384.
    auto gif = [](uint16_t width, uint16_t height) {
        Bytes b = {'G', 'I', 'F', '8', '9', 'a', uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                   uint8_t(height >> 8), 0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0, uint8_t(width),
                   uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), 0, 2, 2, 0x4C, 0x01, 0, 0x3B};
        return b;
    };
    expectRefusedAtHeader(load(gif(65535, 65535), "p.gif"), "at most 16384");
    expectRefusedAtHeader(load(gif(16384, 16384), "p.gif"), "cannot make");
    // A real file cut short inside its pixels.
    Bytes cut = oxmtest::readWholeFile(stilltest::fixture("gif_im.gif"));
    cut.resize(cut.size() - 8);
    const KitLoaded got = load(cut, "p.gif");
    EXPECT_FALSE(got.still.delivered);
    EXPECT_NE(got.cause.find("GIF: "), std::string::npos) << got.cause;
}

}  // namespace
