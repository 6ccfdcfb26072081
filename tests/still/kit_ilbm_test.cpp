// The kit's interleaved-bitmap reader: the tool-made fixture against its
// truth image, and files written here byte by byte for the layouts a tool
// here does not make (24 planes, a mask plane) and for hostile ones.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "file_io.h"
#include "imagekit/kit_ilbm.h"
#include "still_fixture.h"
#include "temp_dir.h"

namespace {

using oxm::kit::KitPicture;
using oxmtest::readWholeFile;
using oxmtest::TempDir;
using oxmtest::writeWholeFile;
using stilltest::fixture;

using Bytes = std::vector<uint8_t>;

// Reads `path` through the file seam; `ok` is the reader's answer.
bool readFile(const std::string& path, bool withPixels, KitPicture* picture) {
    // A file that cannot be opened fails the test here, so a false answer below is the reader's
    // own refusal.
    oxm::Failure opened;
    const std::unique_ptr<oxm::kit::Source> source = oxm::kit::openFileSource(path.c_str(), &opened);
    EXPECT_TRUE(source) << path << ": " << opened.what;
    if (!source) return false;
    oxm::kit::KitBytes held(*source);
    return oxm::kit::readIlbm(held, withPixels, picture).ok();
}

// Each built case goes through a real file in a scratch folder, so the reader meets the same kind
// of source as with the fixture.
bool readBytes(const Bytes& bytes, bool withPixels, KitPicture* picture) {
    TempDir dir;
    const std::string path = dir.file("picture.iff");
    writeWholeFile(path, bytes);
    return readFile(path, withPixels, picture);
}

// Big-endian, like every number in the form: put16(0x0102) appends 01, then 02.
void put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void put32(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }

// A chunk is its four-letter id, the data length as a big-endian 32-bit number, then the data. An
// odd length gets one zero pad byte that the length does not count, so a 3-byte ANNO takes 12
// bytes in the file.
Bytes chunk(const char* id, const Bytes& data) {
    Bytes b(id, id + 4);
    put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) b.push_back(0);
    return b;
}

// The 20-byte bitmap header, in order: width, height, a zero position, plane count, masking,
// compression, a pad byte, transparent colour, a 10:10 aspect, and a page the size of the picture.
// The "header too short" case gives 19 bytes.
Bytes bmhd(uint32_t width, uint32_t height, uint8_t planes, uint8_t masking, uint8_t compression) {
    Bytes b;
    put16(b, width);
    put16(b, height);
    put32(b, 0);  // x, y
    b.insert(b.end(), {planes, masking, compression, 0});
    put16(b, 0);  // transparent colour
    b.insert(b.end(), {10, 10});
    put16(b, width);
    put16(b, height);
    return b;
}

// The form's length counts its type and every chunk with its pad, but not the FORM id or the
// length itself.
Bytes form(const char* type, const std::vector<Bytes>& chunks) {
    Bytes inner(type, type + 4);
    for (const Bytes& c : chunks) inner.insert(inner.end(), c.begin(), c.end());
    Bytes b = {'F', 'O', 'R', 'M'};
    put32(b, static_cast<uint32_t>(inner.size()));
    b.insert(b.end(), inner.begin(), inner.end());
    return b;
}

// Entry 0 is black, entry 1 is white.
const Bytes kTwoColours = {0, 0, 0, 255, 255, 255};

// 3 x 2, one plane and a mask plane, stored: every plane row is two bytes.
// Pixels 1 0 1 over 0 1 1; the mask plane is all ones and must not show.
Bytes maskedMono(uint8_t compression, const Bytes& body) {
    return form("ILBM", {chunk("BMHD", bmhd(3, 2, 1, 1, compression)), chunk("CMAP", kTwoColours), chunk("BODY", body)});
}
// Each line is the picture plane's two bytes, then the mask plane's two: 0xa0 is 1 0 1, 0x60 is 0
// 1 1, and 0xff 0xff is the mask.
const Bytes kMaskedMonoBody = {0xa0, 0x00, 0xff, 0xff, 0x60, 0x00, 0xff, 0xff};

TEST(KitIlbm, ToolMadeFileMatchesItsTruth) {
    const stilltest::Truth truth = stilltest::readTruth(fixture("truth_colour.ppm"));
    KitPicture picture;
    ASSERT_TRUE(readFile(fixture("pal.iff"), true, &picture));
    ASSERT_EQ(picture.width, truth.width);
    ASSERT_EQ(picture.height, truth.height);
    ASSERT_EQ(picture.bitsPerPixel, 8u);
    const uint32_t line = 8;  // 6 bytes padded to 4
    ASSERT_EQ(picture.data.size(), size_t(line) * truth.height);
    for (uint32_t y = 0; y < truth.height; ++y) {
        // The kit stores the bottom line first, so top line y sits at row height-1-y.
        const uint8_t* row = picture.data.data() + (truth.height - 1 - y) * line;
        for (uint32_t x = 0; x < truth.width; ++x) {
            const stilltest::Pixel& want = truth.pixels[y * truth.width + x];
            const oxm::kit::Rgb& got = picture.palette[row[x]];
            EXPECT_EQ(got.red, want.r) << x << "," << y;
            EXPECT_EQ(got.green, want.g) << x << "," << y;
            EXPECT_EQ(got.blue, want.b) << x << "," << y;
        }
        // The two pad bytes past the six pixels must be zero.
        EXPECT_EQ(row[6], 0);
        EXPECT_EQ(row[7], 0);
    }
}

TEST(KitIlbm, HeaderReadGivesWhatTheFullReadGivesButThePixels) {
    KitPicture full, header;
    // Data is filled first, so the check below proves that a header read empties it rather than
    // leaving it as it was.
    header.data.assign(5, 7);
    ASSERT_TRUE(readFile(fixture("pal.iff"), true, &full));
    ASSERT_TRUE(readFile(fixture("pal.iff"), false, &header));
    EXPECT_EQ(header.width, 6u);
    EXPECT_EQ(header.height, 4u);
    EXPECT_EQ(header.bitsPerPixel, full.bitsPerPixel);
    EXPECT_TRUE(header.data.empty());
    for (uint32_t i = 0; i < oxm::kit::kPaletteEntries; ++i) {
        EXPECT_EQ(header.palette[i].red, full.palette[i].red) << i;
        EXPECT_EQ(header.palette[i].green, full.palette[i].green) << i;
        EXPECT_EQ(header.palette[i].blue, full.palette[i].blue) << i;
    }
    // Eight colours in the map; the entries past it stay zero.
    EXPECT_EQ(header.palette[7].red, 200);
    EXPECT_EQ(header.palette[8].red, 0);
}

TEST(KitIlbm, FixtureCutShortAtEveryLengthIsRefused) {
    const Bytes whole = readWholeFile(fixture("pal.iff"));
    ASSERT_GT(whole.size(), 12u);
    // Every prefix, from empty to one byte short, must be refused with or without pixels and must
    // leave no pixel data.
    for (size_t length = 0; length < whole.size(); ++length) {
        KitPicture picture;
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(readBytes(cut, true, &picture)) << length;
        EXPECT_FALSE(readBytes(cut, false, &picture)) << length;
        EXPECT_TRUE(picture.data.empty());
    }
}

TEST(KitIlbm, MaskPlaneIsSkippedAndLinesTurnedOver) {
    // The same picture stored, and packed with a literal, a repeat and the
    // no-op count byte.
    const Bytes packed = {0x01, 0xa0, 0x00, 0xff, 0xff, 0x80, 0x01, 0x60, 0x00, 0xff, 0xff};
    // In the packed body, 0x01 copies the next two bytes, 0xff repeats the next byte twice, and
    // 0x80 does nothing; together they rebuild the eight stored bytes.
    for (const Bytes& file : {maskedMono(0, kMaskedMonoBody), maskedMono(1, packed)}) {
        KitPicture picture;
        ASSERT_TRUE(readBytes(file, true, &picture));
        // Bitplanes come out as one index byte a pixel, and each three-pixel line is padded to
        // four bytes.
        EXPECT_EQ(picture.bitsPerPixel, 8u);
        const Bytes want = {0, 1, 1, 0, 1, 0, 1, 0};  // bottom line first
        EXPECT_EQ(picture.data, want);
        // The colour map is kept: entry 1 is white.
        EXPECT_EQ(picture.palette[1].green, 255);
    }
}

TEST(KitIlbm, TwentyFourPlanesGiveBlueGreenRed) {
    // 2 x 1: (R 0x01, G 0x80, B 0xff) and (R 0x02, G 0x00, B 0x81); planes
    // 0-7 hold red from its low bit up, then green, then blue.
    Bytes body(48, 0);
    // A two-pixel plane row takes two bytes, so plane p starts at byte 2p; bit 7 is the left pixel
    // and bit 6 the right.
    body[0 * 2] = 0x80;   // red bit 0: left pixel
    body[1 * 2] = 0x40;   // red bit 1: right pixel
    body[15 * 2] = 0x80;  // green bit 7: left pixel
    body[16 * 2] = 0xc0;  // blue bit 0: both
    // Blue bits 1-6 go to the left pixel only, so left blue is 0xff and right blue keeps just bits
    // 0 and 7, which is 0x81.
    for (int p = 17; p < 23; ++p) body[p * 2] = 0x80;
    body[23 * 2] = 0xc0;  // blue bit 7: both
    KitPicture picture;
    ASSERT_TRUE(readBytes(form("ILBM", {chunk("BMHD", bmhd(2, 1, 24, 0, 0)), chunk("BODY", body)}), true, &picture));
    EXPECT_EQ(picture.bitsPerPixel, 24u);
    // Pixels come out blue, green, red: 0xff 0x80 0x01, then 0x81 0x00 0x02, with six bytes padded
    // to eight.
    EXPECT_EQ(picture.data, (Bytes{0xff, 0x80, 0x01, 0x81, 0x00, 0x02, 0, 0}));
}

TEST(KitIlbm, OddChunksArePaddedAndUnknownOnesSkipped) {
    // ANNO's three bytes and AUTH's one each get a pad. Both ids are skipped, so the pixels match
    // the plain masked picture.
    const Bytes file = form("ILBM", {chunk("BMHD", bmhd(3, 2, 1, 1, 0)), chunk("ANNO", {'a', 'b', 'c'}),
                                     chunk("CMAP", kTwoColours), chunk("BODY", kMaskedMonoBody), chunk("AUTH", {'z'})});
    KitPicture picture;
    ASSERT_TRUE(readBytes(file, true, &picture));
    EXPECT_EQ(picture.data, (Bytes{0, 1, 1, 0, 1, 0, 1, 0}));
}

struct Hostile {
    const char* name;
    Bytes file;
    bool headerRefused;  // also refused when only the header is asked for
};

Bytes withForm(const std::vector<Bytes>& chunks) { return form("ILBM", chunks); }
Bytes monoHeader(uint32_t w, uint32_t h, uint8_t planes, uint8_t masking, uint8_t compression) {
    return chunk("BMHD", bmhd(w, h, planes, masking, compression));
}

// Each case breaks one thing in the good masked picture, or gives a layout the reader refuses.
std::vector<Hostile> hostileFiles() {
    const Bytes cmap = chunk("CMAP", kTwoColours);
    const Bytes body = chunk("BODY", kMaskedMonoBody);
    const Bytes good = maskedMono(0, kMaskedMonoBody);
    Bytes formPastFile = good;
    // Byte 7 is the low byte of the form's length, so the form claims two bytes the file does not
    // hold.
    formPastFile[7] += 2;
    Bytes chunkPastForm = good;
    // BODY is the last chunk and its eight bytes need no pad, so the byte just before them is the
    // low byte of its length.
    chunkPastForm[good.size() - kMaskedMonoBody.size() - 1] += 2;  // BODY's size
    Bytes camg(4, 0);
    // Bodies are sized to their headers so that only the named fault refuses. For example, 16385
    // bits round up to 1025 sixteen-bit words, or 2050 bytes for one plane line, and 16385 lines
    // of 2 bytes are 32770. Likewise 9 planes of 2 lines of 2 bytes are 36 bytes, and 32 planes
    // are 128.
    std::vector<Hostile> cases = {
        {"not a form", Bytes(good.begin() + 4, good.end()), true},
        {"bitmap of chunky pixels", form("PBM ", {monoHeader(3, 2, 8, 0, 0), cmap, chunk("BODY", Bytes(8, 0))}), true},
        {"form past the file", formPastFile, true},
        {"chunk past the form", chunkPastForm, true},
        {"no header", withForm({cmap, body}), true},
        {"body before header", withForm({body, monoHeader(3, 2, 1, 1, 0), cmap}), true},
        {"header twice", withForm({monoHeader(3, 2, 1, 1, 0), monoHeader(3, 2, 1, 1, 0), cmap, body}), true},
        {"header too short", withForm({chunk("BMHD", Bytes(19, 1)), cmap, body}), true},
        {"no body", withForm({monoHeader(3, 2, 1, 1, 0), cmap}), true},
        {"no colour map", withForm({monoHeader(3, 2, 1, 1, 0), body}), true},
        {"zero width", withForm({monoHeader(0, 2, 1, 1, 0), cmap, body}), true},
        {"zero height", withForm({monoHeader(3, 0, 1, 1, 0), cmap, body}), true},
        {"width past the limit", withForm({monoHeader(16385, 1, 1, 0, 0), cmap, chunk("BODY", Bytes(2050, 0))}), true},
        {"height past the limit", withForm({monoHeader(1, 16385, 1, 0, 0), cmap, chunk("BODY", Bytes(32770, 0))}), true},
        {"no planes", withForm({monoHeader(3, 2, 0, 1, 0), cmap, body}), true},
        {"nine planes", withForm({monoHeader(3, 2, 9, 0, 0), cmap, chunk("BODY", Bytes(36, 0))}), true},
        {"thirty-two planes", withForm({monoHeader(3, 2, 32, 0, 0), cmap, chunk("BODY", Bytes(128, 0))}), true},
        {"lasso masking", withForm({monoHeader(3, 2, 1, 3, 0), cmap, body}), true},
        {"unknown compression", withForm({monoHeader(3, 2, 1, 1, 2), cmap, body}), true},
        {"stored body a byte short", withForm({monoHeader(3, 2, 1, 1, 0), cmap, chunk("BODY", Bytes(7, 0))}), true},
        {"empty packed body", withForm({monoHeader(3, 2, 1, 1, 1), cmap, chunk("BODY", {})}), true},
        {"odd chunk without its pad inside the form", withForm({monoHeader(3, 2, 1, 1, 0), cmap, body, Bytes{'A', 'N', 'N', 'O', 0, 0, 0, 5}}), true},
        // Packed bodies are only unpacked for the pixels.
        {"literal past the line", maskedMono(1, {0x04, 1, 2, 3, 4, 5, 0x03, 1, 2, 3, 4}), false},
        {"repeat past the line", maskedMono(1, {0xfc, 0, 0xfd, 0}), false},
        {"literal past the body", maskedMono(1, {0x03, 0xa0, 0, 0xff, 0xff, 0x03, 0x60, 0}), false},
        {"repeat without its byte", maskedMono(1, {0x03, 0xa0, 0, 0xff, 0xff, 0xfd}), false},
        {"packed body one line short", maskedMono(1, {0x03, 0xa0, 0, 0xff, 0xff}), false},
        {"only no-op count bytes", maskedMono(1, Bytes(64, 0x80)), false},
    };
    // CAMG is four bytes; its flags sit in the third and fourth, and either flag refuses the file
    // even for the header.
    camg[2] = 0x08;  // hold and modify
    cases.push_back({"hold and modify", withForm({monoHeader(3, 2, 1, 1, 0), cmap, chunk("CAMG", camg), body}), true});
    // Clears the hold-and-modify flag, so the next case carries half-brite alone.
    camg[2] = 0;
    camg[3] = 0x80;  // extra half-brite
    cases.push_back({"extra half-brite", withForm({monoHeader(3, 2, 1, 1, 0), cmap, chunk("CAMG", camg), body}), true});
    return cases;
}

// The same picture is reused. After a refused pixel read it must hold no data, and the header-only
// read must answer as headerRefused says.
TEST(KitIlbm, HostileFilesAreRefused) {
    for (const Hostile& c : hostileFiles()) {
        KitPicture picture;
        EXPECT_FALSE(readBytes(c.file, true, &picture)) << c.name;
        EXPECT_TRUE(picture.data.empty()) << c.name;
        EXPECT_EQ(readBytes(c.file, false, &picture), !c.headerRefused) << c.name;
    }
}

}  // namespace
