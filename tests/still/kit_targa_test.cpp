// The kit's Targa reader: the tool-made fixtures, every variant it reads
// written here byte by byte from the truth images (four origins, run-length
// packets that cross lines, maps that start past entry 0), and hostile files:
// cut at every length, packets that run past the picture, indices past the
// map, sizes past the limit and variants it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file_io.h"
#include "imagekit/kit_targa.h"
#include "base/still_limits.h"
#include "still_fixture.h"
#include "temp_dir.h"

namespace {

using oxm::kit::KitPicture;
using stilltest::fixture;
using stilltest::Pixel;
using stilltest::Truth;

// Opens the path as a file source and reads it through a `KitBytes` wrapper. A source that will
// not open is itself a test failure, and the call then returns false. Otherwise it returns whether
// `readTarga` reported success; `withPixels` false asks for the header read only.
bool readFile(const std::string& path, bool withPixels, KitPicture* picture) {
    oxm::Failure opened;
    const std::unique_ptr<oxm::kit::Source> source = oxm::kit::openFileSource(path.c_str(), &opened);
    EXPECT_TRUE(source) << path << ": " << opened.what;
    if (!source) return false;
    oxm::kit::KitBytes held(*source);
    return oxm::kit::readTarga(held, withPixels, picture).ok();
}

bool readBytes(const std::vector<uint8_t>& bytes, bool withPixels, KitPicture* picture) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("picture.tga");
    oxmtest::writeWholeFile(path, bytes);
    return readFile(path, withPixels, picture);
}

// Little-endian, low byte first, keeping only the low 16 bits of `v`; 300 becomes 0x2C, 0x01.
void put16(std::vector<uint8_t>& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }

// The 18-byte header and a 3-byte identification field.
std::vector<uint8_t> header(uint8_t mapType, uint8_t imageType, uint32_t mapFirst, uint32_t mapLength,
                            uint8_t mapEntryBits, uint32_t width, uint32_t height, uint8_t depth, uint8_t descriptor) {
    // The leading 3 is the identification length, matching the three bytes 'i', 'd', '!' written
    // last, so pixel data or the map starts at byte 21.
    std::vector<uint8_t> b = {3, mapType, imageType};
    put16(b, mapFirst);
    put16(b, mapLength);
    b.push_back(mapEntryBits);
    // The two zero fields are the x and y origin, which sit between the map fields and the width;
    // width then lands at byte 12, height at 14, depth at 16 and descriptor at 17, the offsets the
    // header tests patch.
    put16(b, 0);
    put16(b, 0);
    put16(b, width);
    put16(b, height);
    b.insert(b.end(), {depth, descriptor, 'i', 'd', '!'});
    return b;
}

// Run packets for repeats, raw packets for the rest, at most 128 pixels each,
// over the whole picture so that packets cross lines.
std::vector<uint8_t> runLengthCode(const std::vector<uint8_t>& pixels, size_t pixelBytes) {
    std::vector<uint8_t> out;
    // A pixel is `pixelBytes` bytes; trailing bytes short of a whole pixel are not coded.
    const size_t count = pixels.size() / pixelBytes;
    auto same = [&](size_t a, size_t b) {
        return std::equal(pixels.begin() + a * pixelBytes, pixels.begin() + (a + 1) * pixelBytes,
                          pixels.begin() + b * pixelBytes);
    };
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run)) ++run;
        // A run packet is 0x80 | (count - 1) followed by one pixel, so five equal pixels give 0x84
        // and that pixel once.
        if (run > 1) {
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.insert(out.end(), pixels.begin() + i * pixelBytes, pixels.begin() + (i + 1) * pixelBytes);
            i += run;
            continue;
        }
        // A raw packet grows until the next two pixels are equal, since a run can start there, or
        // until 128 pixels or the end. For pixels A B C C it takes A and B as header 0x01, and C C
        // then becomes run packet 0x81 C.
        size_t raw = 1;
        while (i + raw < count && raw < 128 && !(i + raw + 1 < count && same(i + raw, i + raw + 1))) ++raw;
        out.push_back(uint8_t(raw - 1));
        out.insert(out.end(), pixels.begin() + i * pixelBytes, pixels.begin() + (i + raw) * pixelBytes);
        i += raw;
    }
    return out;
}

// One file layout built from a truth image: image type, bits per stored pixel, origin bits and,
// for mapped pictures, the map's entry size and first entry.
struct Variant {
    const char* name;
    const char* truth;
    uint8_t imageType;
    uint8_t depth;
    uint8_t descriptor;    // origin bits
    uint8_t mapEntryBits;  // mapped pictures only
    // Index of the first map entry; every stored index is offset by it.
    uint32_t mapFirst;
};

// The low three bits of the image type give the kind and bit 8 marks run-length coding, so 1 and 9
// are mapped, 3 and 11 grey, and 2 and 10 true colour.
bool isMapped(const Variant& v) { return (v.imageType & 7) == 1; }
bool isGrey(const Variant& v) { return (v.imageType & 7) == 3; }

// Distinct colours packed as r << 16 | g << 8 | b, in the order first met in the truth; a colour's
// place in this list is its map entry less `mapFirst`.
std::vector<uint32_t> colourOrder(const Truth& truth) {
    std::vector<uint32_t> colours;
    for (const Pixel& p : truth.pixels) {
        const uint32_t c = uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
        if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
    }
    return colours;
}

// The variant's file, made from its truth image.
std::vector<uint8_t> targaOf(const Variant& v, const Truth& truth) {
    const std::vector<uint32_t> colours = colourOrder(truth);
    std::vector<uint8_t> stored;
    // Descriptor bit 0x20 stores the top line first and bit 0x10 stores each line right to left;
    // with neither set the file starts at the bottom-left pixel.
    const bool topFirst = (v.descriptor & 0x20) != 0;
    const bool mirrored = (v.descriptor & 0x10) != 0;
    for (uint32_t row = 0; row < truth.height; ++row) {
        const uint32_t y = topFirst ? row : truth.height - 1 - row;
        for (uint32_t col = 0; col < truth.width; ++col) {
            const uint32_t x = mirrored ? truth.width - 1 - col : col;
            const Pixel& p = truth.pixels[y * truth.width + x];
            if (isMapped(v)) {
                const uint32_t c = uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
                const auto at = std::find(colours.begin(), colours.end(), c) - colours.begin();
                // The stored index is the colour's list position plus `mapFirst`; with `mapFirst`
                // 5 the third colour is stored as 7.
                stored.push_back(uint8_t(v.mapFirst + at));
            } else if (isGrey(v)) {
                // Grey pictures store one byte per pixel, taken from the red sample.
                stored.push_back(p.r);
            } else {
                // True colour is stored blue, green, red, then alpha at 32 bits.
                stored.insert(stored.end(), {p.b, p.g, p.r});
                if (v.depth == 32) stored.push_back(p.a);
            }
        }
    }
    const uint32_t mapLength = isMapped(v) ? uint32_t(colours.size()) : 0;
    std::vector<uint8_t> b = header(isMapped(v) ? 1 : 0, v.imageType, v.mapFirst, mapLength, v.mapEntryBits,
                                    truth.width, truth.height, v.depth, uint8_t(v.descriptor | (v.depth == 32 ? 8 : 0)));
    // Map entries are written blue, green, red from the packed colour, plus an 0xff byte for
    // 32-bit entries; unmapped variants write none.
    for (uint32_t c : colours) {
        if (!isMapped(v)) break;
        b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        if (v.mapEntryBits == 32) b.push_back(0xff);
    }
    // Coding runs over the whole stored sequence after the origin reordering, so packets cross
    // lines. The pixel size is one byte for mapped and grey pictures and three or four for true
    // colour.
    if (v.imageType & 8) stored = runLengthCode(stored, v.depth / 8);
    b.insert(b.end(), stored.begin(), stored.end());
    return b;
}

// The picture must hold the truth in the kit's layout, padding zero.
void expectTruth(const KitPicture& picture, const Truth& truth, uint32_t depth) {
    ASSERT_EQ(picture.width, truth.width);
    ASSERT_EQ(picture.height, truth.height);
    ASSERT_EQ(picture.bitsPerPixel, depth);
    // Kit lines round the pixel bits up to whole 32-bit words: 5 pixels at 24 bits are 120 bits,
    // rounded to 4 words, so 16 bytes, one of them padding.
    const size_t line = (truth.width * depth + 31) / 32 * 4;
    ASSERT_EQ(picture.data.size(), line * truth.height);
    for (uint32_t y = 0; y < truth.height; ++y) {
        // Kit lines are held bottom line first, so truth row `y` sits in kit line `height - 1 -
        // y`.
        const uint8_t* kitLine = picture.data.data() + (truth.height - 1 - y) * line;
        for (uint32_t x = 0; x < truth.width; ++x) {
            const Pixel& p = truth.pixels[y * truth.width + x];
            const uint8_t* at = kitLine + x * depth / 8;
            if (depth == 8) {
                // Eight-bit pictures, mapped and grey alike, are checked through the palette, not
                // by their index bytes.
                const oxm::kit::Rgb& c = picture.palette[at[0]];
                EXPECT_EQ((std::vector<int>{c.red, c.green, c.blue}), (std::vector<int>{p.r, p.g, p.b}))
                    << "x " << x << " y " << y;
            } else {
                std::vector<int> want = {p.b, p.g, p.r};
                if (depth == 32) want.push_back(p.a);
                EXPECT_EQ(std::vector<int>(at, at + depth / 8), want) << "x " << x << " y " << y;
            }
        }
        // Every byte between a line's pixels and its rounded length must be zero.
        for (size_t k = truth.width * depth / 8; k < line; ++k) EXPECT_EQ(kitLine[k], 0) << "padding, y " << y;
    }
}

// Tool-made files must read to their truth. A header-only read must give the same size and depth
// and leave `data` empty.
TEST(KitTarga, ReadsToolMadeFixtures) {
    struct Case {
        const char* file;
        const char* truth;
        uint32_t depth;
    };
    for (const Case& c : {Case{"rgb24.tga", "truth_colour.ppm", 24}, Case{"rgba32.tga", "truth_alpha.pam", 32}}) {
        SCOPED_TRACE(c.file);
        const Truth truth = stilltest::readTruth(fixture(c.truth));
        KitPicture picture;
        ASSERT_TRUE(readFile(fixture(c.file), true, &picture));
        expectTruth(picture, truth, c.depth);

        KitPicture headerOnly;
        ASSERT_TRUE(readFile(fixture(c.file), false, &headerOnly));
        EXPECT_EQ(headerOnly.width, truth.width);
        EXPECT_EQ(headerOnly.height, truth.height);
        EXPECT_EQ(headerOnly.bitsPerPixel, c.depth);
        EXPECT_TRUE(headerOnly.data.empty());
    }
}

// Fields are name, truth, image type, depth, descriptor, map entry bits and first map entry. The
// list covers all four origins, odd widths that need padding, run coding of each kind, and maps
// starting at entries 0, 3, 5 and 250.
const Variant kVariants[] = {
    {"plain 24 bottom-left", "truth_colour.ppm", 2, 24, 0x00, 0, 0},
    {"plain 24 top-left", "truth_colour.ppm", 2, 24, 0x20, 0, 0},
    {"plain 24 bottom-right", "truth_colour.ppm", 2, 24, 0x10, 0, 0},
    {"plain 24 top-right", "truth_colour.ppm", 2, 24, 0x30, 0, 0},
    {"plain 24 odd width", "truth_odd.ppm", 2, 24, 0x00, 0, 0},
    {"runs 24 bottom-left", "truth_colour.ppm", 10, 24, 0x00, 0, 0},
    {"runs 24 top-right", "truth_colour.ppm", 10, 24, 0x30, 0, 0},
    {"runs 24 odd width", "truth_odd.ppm", 10, 24, 0x20, 0, 0},
    {"plain 32", "truth_alpha.pam", 2, 32, 0x20, 0, 0},
    {"runs 32", "truth_alpha.pam", 10, 32, 0x00, 0, 0},
    {"mapped 24-bit map", "truth_colour.ppm", 1, 8, 0x00, 24, 0},
    {"mapped 32-bit map from entry 5", "truth_colour.ppm", 1, 8, 0x20, 32, 5},
    {"mapped odd width", "truth_odd.ppm", 1, 8, 0x10, 24, 250},
    {"runs mapped", "truth_colour.ppm", 9, 8, 0x00, 24, 3},
    {"runs mapped odd width", "truth_odd.ppm", 9, 8, 0x30, 32, 0},
    {"grey", "truth_grey.pgm", 3, 8, 0x00, 0, 0},
    {"grey top-left", "truth_grey.pgm", 3, 8, 0x20, 0, 0},
    {"runs grey", "truth_grey.pgm", 11, 8, 0x10, 0, 0},
};

TEST(KitTarga, ReadsEveryVariantItAccepts) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        const Truth truth = stilltest::readTruth(fixture(v.truth));
        const std::vector<uint8_t> file = targaOf(v, truth);
        KitPicture picture;
        ASSERT_TRUE(readBytes(file, true, &picture));
        expectTruth(picture, truth, v.depth);
        // A grey picture's palette is a ramp: entry i has red and blue i.
        if (isGrey(v)) {
            for (int i = 0; i < 256; ++i) {
                EXPECT_EQ(picture.palette[i].red, i);
                EXPECT_EQ(picture.palette[i].blue, i);
            }
        }

        // The header read gives the same size and palette, and no data.
        KitPicture headerOnly;
        ASSERT_TRUE(readBytes(file, false, &headerOnly));
        EXPECT_EQ(headerOnly.width, picture.width);
        EXPECT_EQ(headerOnly.bitsPerPixel, picture.bitsPerPixel);
        EXPECT_TRUE(headerOnly.data.empty());
        // The header-only read must build the same palette as the full read.
        for (int i = 0; i < 256; ++i) EXPECT_EQ(headerOnly.palette[i].green, picture.palette[i].green);

        // Records after the pixel data do not disturb the read.
        std::vector<uint8_t> trailing = file;
        // Forty bytes of 0x5a after the pixels stand for trailing records; the pixels read must
        // not change.
        trailing.insert(trailing.end(), 40, 0x5a);
        KitPicture withTrailer;
        ASSERT_TRUE(readBytes(trailing, true, &withTrailer));
        EXPECT_EQ(withTrailer.data, picture.data);
    }
}

TEST(KitTarga, RunsCrossLinesAsWrittenByHand) {
    // 3 x 2, bottom line first: a run of 5 blue pixels, then one raw red one.
    std::vector<uint8_t> file = header(0, 10, 0, 0, 0, 3, 2, 24, 0);
    // Packet 0x84 repeats blue (stored ff 00 00) five times and covers the three-pixel bottom line
    // plus two top pixels. Raw packet 0x00 then gives one red pixel (00 00 ff).
    file.insert(file.end(), {0x84, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff});
    KitPicture picture;
    ASSERT_TRUE(readBytes(file, true, &picture));
    // Kit lines of 12 bytes, 9 of pixels and 3 of padding, bottom first: three blue, then blue,
    // blue, red.
    const std::vector<uint8_t> want = {0xff, 0, 0, 0xff, 0, 0, 0xff, 0, 0, 0, 0, 0,
                                       0xff, 0, 0, 0xff, 0, 0, 0,    0, 0xff, 0, 0, 0};
    EXPECT_EQ(picture.data, want);
}

TEST(KitTarga, RefusesEveryFileCutShort) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        const std::vector<uint8_t> file = targaOf(v, stilltest::readTruth(fixture(v.truth)));
        const bool coded = (v.imageType & 8) != 0;
        for (size_t length = 0; length < file.size(); ++length) {
            const std::vector<uint8_t> cut(file.begin(), file.begin() + length);
            KitPicture picture;
            // Seven 0xAA bytes left from before must be gone after a refused read, so a failure
            // leaves `data` empty.
            picture.data = std::vector<uint8_t>(7, 0xAA);
            EXPECT_FALSE(readBytes(cut, true, &picture)) << "length " << length;
            EXPECT_TRUE(picture.data.empty()) << "length " << length;
            // Without pixels only a coded picture's data goes unread.
            if (!coded) {
                EXPECT_FALSE(readBytes(cut, false, &picture)) << "header read, length " << length;
            }
        }
    }
}

TEST(KitTarga, RefusesPacketsPastThePicture) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    // The picture holds six pixels. Each case codes more: a run of 7, a raw packet of 7, runs of 5
    // and 2, a run of 128, or a raw packet of 128 given only six pixels.
    const Case cases[] = {
        {"run one pixel too long", {0x86, 1, 2, 3}},
        {"raw one pixel too long", {0x06, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}},
        {"second run past the end", {0x84, 1, 2, 3, 0x81, 4, 5, 6}},
        {"largest run", {0xff, 1, 2, 3}},
        {"raw packet whose pixels are missing", {0x7f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = header(0, 10, 0, 0, 0, 3, 2, 24, 0);  // six pixels
        file.insert(file.end(), c.data.begin(), c.data.end());
        KitPicture picture;
        EXPECT_FALSE(readBytes(file, true, &picture));
        EXPECT_TRUE(picture.data.empty());
    }
}

TEST(KitTarga, RefusesIndicesOutsideTheMap) {
    // Map entries 3 to 5; a plain and a coded picture each with one index
    // just below and just above them.
    for (uint8_t bad : {uint8_t(2), uint8_t(6)}) {
        for (uint8_t type : {uint8_t(1), uint8_t(9)}) {
            SCOPED_TRACE(std::to_string(bad) + " in type " + std::to_string(type));
            // Mapped 2 x 1 picture with 8-bit indices and a 24-bit map of three entries starting
            // at 3.
            std::vector<uint8_t> file = header(1, type, 3, 3, 24, 2, 1, 8, 0);
            // Entries 3, 4 and 5 as blue, green, red: entry 4 is blue 4, green 5, red 6.
            file.insert(file.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
            // The coded type needs a raw packet header: 0x01 is two raw pixels.
            if (type == 9) file.push_back(0x01);
            file.insert(file.end(), {4, bad});
            KitPicture picture;
            EXPECT_FALSE(readBytes(file, true, &picture));
            // Index 5 is the last entry, so the same file is then accepted. The palette is indexed
            // by the file's own indices, so entry 4 reads red 6 and blue 4.
            file.back() = 5;
            EXPECT_TRUE(readBytes(file, true, &picture));
            EXPECT_EQ(picture.palette[4].red, 6);
            EXPECT_EQ(picture.palette[4].blue, 4);
        }
    }
}

TEST(KitTarga, RefusesHeadersItCannotRead) {
    // A valid 2 x 1 true-colour picture, then one field changed at a time.
    auto base = [] {
        // Type 2, 24 bits, 2 x 1: six pixel bytes are needed and eight are given.
        std::vector<uint8_t> file = header(0, 2, 0, 0, 0, 2, 1, 24, 0);
        file.insert(file.end(), 8, 0x11);
        return file;
    };
    struct Case {
        const char* name;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    // Each case overwrites bytes at `at` in the valid base file; offsets 0, 1, 2, 12, 14, 16 and
    // 17 are the identification length, map type, image type, width, height, depth and descriptor.
    // The last two cases rewrite the map fields from offset 1: a map of 200 24-bit entries needs
    // 600 bytes that are not there, and 8-bit entries are not accepted.
    const Case cases[] = {
        {"no picture", 2, {0}},
        {"unknown type 4", 2, {4}},
        {"unknown type 5", 2, {5}},
        {"type 32", 2, {32}},
        {"type 33", 2, {33}},
        {"type 12", 2, {12}},
        {"map type 2", 1, {2}},
        {"16-bit true colour", 16, {16}},
        {"15-bit true colour", 16, {15}},
        {"8-bit true colour", 16, {8}},
        {"no depth", 16, {0}},
        {"mapped picture without a map", 2, {1}},
        {"grey of 24 bits", 2, {3}},
        {"interleaved lines", 17, {0x40}},
        {"four-way interleave", 17, {0x80}},
        {"zero width", 12, {0, 0}},
        {"zero height", 14, {0, 0}},
        {"width past the limit", 12, {uint8_t((oxm::kMaxStillSide + 1) & 0xff), uint8_t((oxm::kMaxStillSide + 1) >> 8)}},
        {"height past the limit", 14, {uint8_t((oxm::kMaxStillSide + 1) & 0xff), uint8_t((oxm::kMaxStillSide + 1) >> 8)}},
        {"largest width", 12, {0xff, 0xff}},
        {"identification past the end", 0, {255}},
        {"a map to skip past the end", 1, {1, 2, 0, 0, 200, 0, 24}},
        {"a map to skip of unknown entries", 1, {1, 2, 0, 0, 1, 0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = base();
        std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + c.at);
        KitPicture picture;
        EXPECT_FALSE(readBytes(file, true, &picture));
        EXPECT_FALSE(readBytes(file, false, &picture));
    }
    KitPicture picture;
    EXPECT_TRUE(readBytes(base(), true, &picture));
}

TEST(KitTarga, RefusesMapsItCannotHold) {
    struct Case {
        const char* name;
        uint32_t first, length;
        uint8_t entryBits, depth;
    };
    const Case cases[] = {
        {"16-bit entries", 0, 2, 16, 8},
        {"15-bit entries", 0, 2, 15, 8},
        {"no entries", 0, 0, 24, 8},
        {"past entry 255", 255, 2, 24, 8},
        {"first entry far out", 65535, 1, 24, 8},
        {"16-bit indices", 0, 2, 24, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mapped 2 x 1 pictures whose map fields vary, with 600 zero bytes to read.
        std::vector<uint8_t> file = header(1, 1, c.first, c.length, c.entryBits, 2, 1, c.depth, 0);
        file.insert(file.end(), 600, 0);
        KitPicture picture;
        EXPECT_FALSE(readBytes(file, true, &picture));
        EXPECT_FALSE(readBytes(file, false, &picture));
    }
    // The largest map that fits: entries 0 to 255.
    std::vector<uint8_t> file = header(1, 1, 0, 256, 24, 2, 1, 8, 0);
    // Entry i is stored blue i, green 0, red 255 - i, so entry 255 is red 0 and blue 255.
    for (int i = 0; i < 256; ++i) file.insert(file.end(), {uint8_t(i), 0, uint8_t(255 - i)});
    file.insert(file.end(), {0, 255});
    KitPicture picture;
    ASSERT_TRUE(readBytes(file, true, &picture));
    EXPECT_EQ(picture.palette[255].red, 0);
    EXPECT_EQ(picture.palette[255].blue, 255);
    // Two index bytes 0 and 255, then two bytes of padding to a 4-byte line.
    EXPECT_EQ(picture.data, (std::vector<uint8_t>{0, 255, 0, 0}));
}

TEST(KitTarga, SkipsAMapBeforeTrueColour) {
    // Some writers keep a map with true-colour pixels; the pixels follow it.
    std::vector<uint8_t> file = header(1, 2, 0, 2, 16, 1, 1, 24, 0);
    file.insert(file.end(), {9, 9, 9, 9, 1, 2, 3});
    KitPicture picture;
    ASSERT_TRUE(readBytes(file, true, &picture));
    EXPECT_EQ(picture.data, (std::vector<uint8_t>{1, 2, 3, 0}));
}

TEST(KitTarga, LargestPictureNeedsItsData) {
    // A coded picture of the largest size passes the header read only when
    // the file is long enough to hold it, and a short one is refused before
    // its pixels are allocated.
    const uint32_t side = oxm::kMaxStillSide;
    std::vector<uint8_t> file = header(0, 10, 0, 0, 0, side, side, 24, 0);
    // A single run of 128 pixels, far too little for a picture of the largest size, fails even the
    // header read.
    file.insert(file.end(), {0xff, 1, 2, 3});
    KitPicture picture;
    EXPECT_FALSE(readBytes(file, false, &picture));
    EXPECT_FALSE(readBytes(file, true, &picture));

    // Each 4-byte run packet codes 128 pixels. One packet is already there, so after these are
    // added one is dropped again, leaving exactly `packets` packets.
    const size_t packets = size_t(side) * side / 128;
    for (size_t k = 0; k < packets; ++k) file.insert(file.end(), {0xff, 1, 2, 3});
    file.resize(file.size() - 4);  // the shortest coding of the whole picture
    ASSERT_TRUE(readBytes(file, false, &picture));
    EXPECT_EQ(picture.width, side);
    EXPECT_EQ(picture.height, side);
}

TEST(KitTarga, ReplacesEarlierData) {
    const Truth truth = stilltest::readTruth(fixture("truth_odd.ppm"));
    KitPicture picture;
    // A thousand stale bytes must be replaced, not kept or appended to; `kVariants[4]` is the
    // plain 24-bit odd-width file.
    picture.data = std::vector<uint8_t>(1000, 0xAA);
    ASSERT_TRUE(readBytes(targaOf(kVariants[4], truth), true, &picture));
    expectTruth(picture, truth, 24);
}

}  // namespace
