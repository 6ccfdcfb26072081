// The kit's IAX, KIPS, YUV12C and PSEG readers over files written byte by
// byte from the formats' published layouts: what each delivers, the worked
// values of their layouts, and every refusal with its reason.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "imagekit/kit_yuv12c.h"
#include "kit_load.h"
#include "older_kit_writers.h"
#include "still/still_messages.h"
#include "still_fixture.h"

namespace {

using stilltest::Bytes;
using stilltest::expectNoPicture;
using stilltest::expectPicture;
using stilltest::expectRefusedAtHeader;
using stilltest::KitLoaded;
using stilltest::Pixel;
using stilltest::truthOf;

// Every colour has alpha 255; these tests call expectPicture without the key.
const Pixel kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255},
    kBlue{0, 0, 255, 255};

Pixel grey(uint8_t v) { return Pixel{v, v, v, 255}; }

TEST(KitIax, GreyLinesOf512PixelsTopFirst) {
    // The file is only pixel bytes, one grey byte each, 512 to a line, so 1536 bytes make three
    // lines.
    Bytes file(512 * 3);
    std::vector<Pixel> want;
    for (size_t i = 0; i < file.size(); ++i) {
        // The step of 50 a line keeps lines apart, and the sum wraps in eight bits: byte 513 is
        // (3591 + 50) mod 256 = 57.
        file[i] = uint8_t(i * 7 + i / 512 * 50);
        want.push_back(grey(file[i]));
    }
    expectPicture(stilltest::loadBytes(file, "scan.iax"), truthOf(512, 3, want));
    // An extension in capitals is read the same way.
    expectPicture(stilltest::loadBytes(file, "SCAN.IAX"), truthOf(512, 3, want));
}

TEST(KitIax, ALengthThatIsNoWholeNumberOfLinesIsRefused) {
    // None of these lengths is a whole count of 512-byte lines, so each is refused at the header
    // with the damaged class.
    for (size_t length : {size_t(0), size_t(511), size_t(513), size_t(1023)}) {
        SCOPED_TRACE(length);
        const KitLoaded got = stilltest::loadBytes(Bytes(length, 9), "scan.iax");
        expectRefusedAtHeader(got, "is not a multiple of its width");
        EXPECT_EQ(got.code, OXMLIB_ERROR_DAMAGED);
    }
    // 16385 lines pass the largest still.
    const KitLoaded tall = stilltest::loadBytes(Bytes(512u * 16385u, 0), "tall.iax");
    expectRefusedAtHeader(tall, "largest still");
    EXPECT_EQ(tall.code, OXMLIB_ERROR_UNSUPPORTED);
}

std::vector<stilltest::KipsColour> kipsPalette() {
    // 256 entries, all black except entries 1 to 4.
    std::vector<stilltest::KipsColour> p(256, {0, 0, 0});
    p[1] = {255, 0, 0};
    p[2] = {0, 255, 0};
    p[3] = {0, 0, 255};
    p[4] = {10, 20, 30};
    return p;
}

TEST(KitKips, IndicesThroughThePaletteFileBesideThePicture) {
    // The picture's bytes index the palette in a .pal file with the same base name in the same
    // folder, top line first.
    const Bytes picture = stilltest::kipsFile(4, 2, {1, 2, 3, 4, 4, 3, 2, 1});
    const Pixel c4{10, 20, 30, 255};
    const auto truth = truthOf(4, 2, {kRed, kGreen, kBlue, c4, c4, kBlue, kGreen, kRed});
    expectPicture(stilltest::loadFiles({{"p.kps", picture}, {"p.pal", stilltest::kipsPaletteFile(kipsPalette())}},
                                       "p.kps"),
                  truth);
    // Names in capitals find their palette in capitals too.
    expectPicture(stilltest::loadFiles({{"P.KPS", picture}, {"P.PAL", stilltest::kipsPaletteFile(kipsPalette())}},
                                       "P.KPS"),
                  truth);
}

TEST(KitKips, AnEntryStoredAsZeroZero255IsGreenNotBlue) {
    // Byte 1 of an entry is blue, byte 2 green.
    Bytes palette(1024, 0);
    palette[4 + 2] = 255;   // entry 1: 0, 0, 255, 0
    palette[8 + 1] = 255;   // entry 2: 0, 255, 0, 0
    const KitLoaded got =
        stilltest::loadFiles({{"p.kps", stilltest::kipsFile(2, 1, {1, 2})}, {"p.pal", palette}}, "p.kps");
    expectPicture(got, truthOf(2, 1, {kGreen, kBlue}));
}

// Both loads pass the header and fail at the pixels. A missing palette has the not-found class and
// is named in the cause; a palette cut to 1020 of its 1024 bytes is damaged.
TEST(KitKips, AMissingOrShortPaletteFailsTheLoadWithThatReason) {
    const Bytes picture = stilltest::kipsFile(2, 1, {1, 2});
    const KitLoaded missing = stilltest::loadFiles({{"p.kps", picture}}, "p.kps");
    expectNoPicture(missing, "no palette file");
    EXPECT_NE(missing.cause.find("p.pal"), std::string::npos) << missing.cause;
    EXPECT_EQ(missing.code, OXMLIB_ERROR_NOT_FOUND);
    Bytes shortPalette = stilltest::kipsPaletteFile(kipsPalette());
    shortPalette.resize(1020);
    const KitLoaded cut = stilltest::loadFiles({{"p.kps", picture}, {"p.pal", shortPalette}}, "p.kps");
    expectNoPicture(cut, "fewer than the 1024");
    EXPECT_EQ(cut.code, OXMLIB_ERROR_DAMAGED);
}

TEST(KitKips, BrokenHeadersAreRefusedBeforeThePixels) {
    Bytes wrongSignature = stilltest::kipsFile(2, 1, {1, 2});
    // Changes byte 7 of the signature; the reason quotes the signature it expects.
    wrongSignature[7] = '1';
    expectRefusedAtHeader(stilltest::loadBytes(wrongSignature, "p.kps"), "DFIMAG00");
    // A zero width has no pixels, 4 x 4 with 15 bytes is one short of 16, and four bytes cannot
    // hold the 32-byte header.
    expectRefusedAtHeader(stilltest::loadBytes(stilltest::kipsFile(0, 1, {}), "p.kps"), "no pixels");
    expectRefusedAtHeader(stilltest::loadBytes(stilltest::kipsFile(4, 4, Bytes(15, 0)), "p.kps"), "needs 16");
    expectRefusedAtHeader(stilltest::loadBytes(Bytes{'D', 'F', 'I', 'M'}, "p.kps"), "32-byte header");
}

// The note's conversion, in floating point: each product cut toward zero.
Pixel noteYuv12c(int y, int u, int v) {
    const auto t = [](double x) { return static_cast<int>(std::trunc(x)); };
    // Each channel is clamped only after its terms are added. With Y 10 and U and V at 126, green
    // sums to -96, and c makes that 0.
    const auto c = [](int x) { return static_cast<uint8_t>(x < 0 ? 0 : x > 255 ? 255 : x); };
    // Red takes V, blue takes U, and green takes both, in Pixel's order r, g, b.
    return Pixel{c(y + t(1.1275 * v)), c(y + t(-0.2717 * u) + t(-0.5751 * v)), c(y + t(1.4299 * u)), 255};
}

TEST(KitYuv12c, TheNotesWorkedValues) {
    uint8_t bgr[3];
    // yuv12cToBgr writes blue, green, red into bgr[0], [1] and [2]; 1.4299 x -128 = -183.03, cut
    // to -183.
    oxm::kit::yuv12cToBgr(200, -128, 0, bgr);  // U = -128: -183 for B's term
    EXPECT_EQ(bgr[0], 200 - 183);
    // -0.2717 x -128 = 34.78, cut to 34.
    EXPECT_EQ(bgr[1], 200 + 34);
    EXPECT_EQ(bgr[2], 200);
    oxm::kit::yuv12cToBgr(200, 0, -128, bgr);  // V = -128: -144 for R's term
    EXPECT_EQ(bgr[2], 200 - 144);
    EXPECT_EQ(bgr[1], 255);  // 200 + 73, clamped
    oxm::kit::yuv12cToBgr(100, 2, 0, bgr);  // U = 2: 2 for B's term, 0 for G's
    EXPECT_EQ(bgr[0], 102);
    // Green's term -0.2717 x 2 = -0.54 is cut toward zero to 0, not floored to -1, so green stays
    // at Y.
    EXPECT_EQ(bgr[1], 100);
    oxm::kit::yuv12cToBgr(10, 126, 126, bgr);
    EXPECT_EQ(bgr[1], 0);  // 10 - 34 - 72, clamped
}

// Every luma in the cases is even, as the layout holds only Y0's bits 7 to 1.
TEST(KitYuv12c, GroupsUnpackToTheComponentsTheyWerePackedFrom) {
    const struct {
        uint8_t luma[4];
        int8_t u, v;
    } cases[] = {
        {{0, 0, 0, 0}, 0, 0},           {{254, 254, 254, 254}, 126, 126}, {{16, 100, 200, 254}, -128, -128},
        {{2, 4, 8, 16}, 2, -2},         {{170, 84, 42, 20}, 84, -86},      {{254, 0, 254, 0}, -2, 64},
    };
    for (const auto& c : cases) {
        const Bytes group = stilltest::yuv12cGroup(c.luma, c.u, c.v);
        const oxm::kit::Yuv12cGroup got = oxm::kit::unpackYuv12cGroup(group.data());
        for (int k = 0; k < 4; ++k) EXPECT_EQ(got.y[k], c.luma[k]) << k;
        EXPECT_EQ(got.u, c.u);
        EXPECT_EQ(got.v, c.v);
    }
    // Each bit of the six bytes lands where the layout puts it: Y0's bits
    // 7-4 are s1's low nibble, its bits 3-1 s0's top three.
    const oxm::kit::Yuv12cGroup bits = oxm::kit::unpackYuv12cGroup(Bytes{0xA0, 0x05, 0, 0, 0, 0}.data());
    EXPECT_EQ(bits.y[0], 0x5A);
    EXPECT_EQ(bits.u, 0);
    EXPECT_EQ(bits.v, 0);
}

TEST(KitYuv12c, APictureOfTwoLinesLoadsAsTheNoteConvertsIt) {
    const uint8_t top[4] = {16, 100, 200, 254}, topRight[4] = {0, 60, 120, 180}, bottom[4] = {128, 128, 64, 32},
                  bottomRight[4] = {250, 2, 90, 90};
    // Each six-byte group is four pixels of one line sharing U and V. An 8 x 2 picture takes two
    // groups a line, top line first, 24 bytes in all.
    Bytes groups;
    for (const Bytes& g : {stilltest::yuv12cGroup(top, -128, -128), stilltest::yuv12cGroup(topRight, 40, -20),
                           stilltest::yuv12cGroup(bottom, 2, 0), stilltest::yuv12cGroup(bottomRight, -60, 100)}) {
        groups.insert(groups.end(), g.begin(), g.end());
    }
    std::vector<Pixel> want;
    // Expected pixels come from noteYuv12c rather than the kit's own function, so the load is
    // checked against the note's arithmetic.
    for (uint8_t y : top) want.push_back(noteYuv12c(y, -128, -128));
    for (uint8_t y : topRight) want.push_back(noteYuv12c(y, 40, -20));
    for (uint8_t y : bottom) want.push_back(noteYuv12c(y, 2, 0));
    for (uint8_t y : bottomRight) want.push_back(noteYuv12c(y, -60, 100));
    expectPicture(stilltest::loadBytes(stilltest::yuv12cFile(8, 2, groups), "grab.vid"), truthOf(8, 2, want));
}

TEST(KitYuv12c, BrokenHeadersAreRefusedBeforeThePixels) {
    // Six pixels are not a whole number of four-pixel groups.
    const KitLoaded six = stilltest::loadBytes(stilltest::yuv12cFile(6, 1, Bytes(12, 0)), "grab.vid");
    expectRefusedAtHeader(six, "width 6 not a multiple of 4 pixels");
    expectRefusedAtHeader(stilltest::loadBytes(stilltest::yuv12cFile(0, 1, {}), "grab.vid"), "no pixels");
    // 8 x 2 needs four groups of six bytes, 24 in all; 23 bytes are refused.
    expectRefusedAtHeader(stilltest::loadBytes(stilltest::yuv12cFile(8, 2, Bytes(23, 0)), "grab.vid"), "needs 24");
    Bytes wrong = stilltest::yuv12cFile(4, 1, Bytes(6, 0));
    // Byte 5 is changed; the reason quotes the signature it expects.
    wrong[5] = 'D';
    expectRefusedAtHeader(stilltest::loadBytes(wrong, "grab.vid"), "signature YUV12C");
}

// A 16 x 4 segment whose rows are given top first as two bytes each.
std::vector<Pixel> psegPixels(const std::vector<uint8_t>& rowBytes) {
    // Bit 7 is the leftmost pixel; a set bit is black and a clear one white.
    std::vector<Pixel> out;
    for (uint8_t byte : rowBytes) {
        for (int bit = 7; bit >= 0; --bit) out.push_back(((byte >> bit) & 1) != 0 ? kBlack : kWhite);
    }
    return out;
}

TEST(KitPseg, RasterFillsTheWholePictureCellFromTheTop) {
    const Bytes file = stilltest::psegFile(
        stilltest::psegDescriptor(16, 4),
        {stilltest::psegRecord(stilltest::kPsegComment, {'h', 'i'}),
         stilltest::psegRecord(stilltest::kPsegOutputControl, Bytes(10, 0)),
         stilltest::psegRecord(stilltest::kPsegRaster, {0xF0, 0x0F, 0xFF}),
         stilltest::psegRecord(stilltest::kPsegRaster, {0x00, 0x81})});
    // The second raster record goes on where the first stopped.
    const auto truth = truthOf(16, 4, psegPixels({0xF0, 0x0F, 0xFF, 0x00, 0x81, 0, 0, 0}));
    // Each PSEG extension loads the same file.
    for (const char* name : {"page.pseg", "page.PSE", "page.pseg38pp", "page.pseg3820"}) {
        SCOPED_TRACE(name);
        expectPicture(stilltest::loadBytes(file, name), truth);
    }
}

TEST(KitPseg, CellPositionsPlaceTheirRasterAndClearTheirFill) {
    const Bytes file = stilltest::psegFile(
        stilltest::psegDescriptor(16, 4, 8, 2),
        {stilltest::psegRecord(stilltest::kPsegRaster, {0xFF, 0xFF}),  // the default cell: top left, 8 x 2
         stilltest::psegCellPosition(8, 2, 8, 2),
         stilltest::psegRecord(stilltest::kPsegRaster, {0xAA, 0x55}),
         stilltest::psegCellPosition(0, 1, 8, 1, 8, 1),  // clears line 1's first byte
         stilltest::psegRecord(stilltest::kPsegRaster, {})});
    expectPicture(stilltest::loadBytes(file, "page.pse"),
                  truthOf(16, 4, psegPixels({0xFF, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0x55})));
}

TEST(KitPseg, BrokenRecordsAreRefusedWithTheirReason) {
    const Bytes descriptor = stilltest::psegDescriptor(16, 4);
    // A record id the reader does not know, refused during the header walk.
    const Bytes unknown = stilltest::psegFile(descriptor, {stilltest::psegRecord(0xD3ABCD, {1, 2})});
    // The header walk stops at the first raster or cell record; what follows
    // is met by the pixel read.
    Bytes pastEnd = stilltest::psegFile(descriptor, {stilltest::psegRecord(stilltest::kPsegRaster, {1, 2}),
                                                     stilltest::psegRecord(stilltest::kPsegRaster, {3, 4})});
    pastEnd.resize(pastEnd.size() - 9 - 1);  // the end record, and a byte of the raster
    const Bytes outside =
        stilltest::psegFile(descriptor, {stilltest::psegCellPosition(8, 3, 8, 2),
                                         stilltest::psegRecord(stilltest::kPsegRaster, {0xFF, 0xFF})});
    // The raster record comes first and the descriptor after it.
    const Bytes rasterFirst = stilltest::psegFile(stilltest::psegRecord(stilltest::kPsegRaster, {0xFF}), {descriptor});
    Bytes shortLength = descriptor;
    // Byte 2 is set to 7, which the reader takes as a descriptor length under 8.
    shortLength[2] = 7;
    Bytes noIntroducer = stilltest::psegFile(descriptor, {});
    // The first byte must be 0x5A, as the reason says, so 0x5B is refused.
    noIntroducer[0] = 0x5B;

    expectRefusedAtHeader(stilltest::loadBytes(unknown, "p.pseg"), "bad/unknown record");
    // These two pass the header and fail only at the pixel read.
    expectNoPicture(stilltest::loadBytes(pastEnd, "p.pseg"), "runs past the end of the file");
    expectNoPicture(stilltest::loadBytes(outside, "p.pseg"), "raster data outside the picture");
    expectRefusedAtHeader(stilltest::loadBytes(rasterFirst, "p.pseg"), "before the image input descriptor");
    expectRefusedAtHeader(stilltest::loadBytes(shortLength, "p.pseg"), "length is under 8");
    expectRefusedAtHeader(stilltest::loadBytes(noIntroducer, "p.pseg"), "does not start with 0x5A");
    // 12 pixels do not make whole bytes of eight.
    expectRefusedAtHeader(stilltest::loadBytes(stilltest::psegFile(stilltest::psegDescriptor(12, 4), {}), "p.pseg"),
                          "width is not a multiple of 8");
    // A lone comment record, with no descriptor at all.
    expectRefusedAtHeader(stilltest::loadBytes(stilltest::psegRecord(stilltest::kPsegComment, {}), "p.pseg"),
                          "no image input descriptor");
    // 16392 is a multiple of 8 but past the largest still, so the refusal is for size and its
    // class is unsupported.
    const KitLoaded huge = stilltest::loadBytes(stilltest::psegFile(stilltest::psegDescriptor(16392, 8), {}), "p.pse");
    expectRefusedAtHeader(huge, "largest still");
    EXPECT_EQ(huge.code, OXMLIB_ERROR_UNSUPPORTED);
}

}  // namespace
