// The kit's own PCX reader: the tool-made fixture and small files made by
// netpbm's ppmtopcx from the truth images (kept here as bytes), read against
// the truth pixels; then files written byte by byte that are cut short, carry
// bad runs, sizes past the limit or layouts the reader does not know.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file_io.h"
#include "imagekit/kit_pcx.h"
#include "base/still_limits.h"
#include "still_fixture.h"
#include "temp_dir.h"

namespace {

using oxm::kit::KitPicture;
using stilltest::fixture;
using stilltest::readTruth;
using stilltest::Truth;

std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// ppmtopcx truth_mono.pbm: one 1-bit plane, white and black in the header map.
const char* const kNetpbmMono =
    "0a050101000000000b0002000c000300000000ffffff000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000010200010000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000007e5081a03300";
// ppmtopcx truth_colour.ppm: three 1-bit planes (eight colours).
const char* const kNetpbmPlanes =
    "0a0501010000000005000300060004000000000000ffc86432808080ffffff00ff000a141eff0000000000000000000000000000"
    "00000000000000000000000000030100010000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000c1e484c1d01cc1d0980c3ca4c1c00ca8";
// ppmtopcx -packed truth_colour.ppm: one 4-bit plane.
const char* const kNetpbmPacked =
    "0a0501040000000005000300060004000000000000ffc86432808080ffffff00ff000a141eff0000000000000000000000000000"
    "00000000000000000000000000010300010000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000751403620751406237514062";
// ppmtopcx -8bit truth_colour.ppm, up to the last non-zero byte of its
// 256-colour map; the zeros after it are put back by netpbm8Bit().
const char* const kNetpbm8BitHead =
    "0a050108000000000500030006000400000000000000000000000000000000000000000000000000000000000000000000000000"
    "00000000000000000000000000010600010000000000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000705010400030602000705010400060203070501040006020c000000"
    "0000ffc86432808080ffffff00ff000a141eff0000";

std::vector<uint8_t> netpbm8Bit() {
    std::vector<uint8_t> bytes = fromHex(kNetpbm8BitHead);
    bytes.resize(128 + 24 + 769, 0);
    return bytes;
}

struct Result {
    bool ok = false;
    KitPicture picture;
};

Result readFile(const std::string& path, bool withPixels) {
    Result result;
    oxm::Failure opened;
    const std::unique_ptr<oxm::kit::Source> source = oxm::kit::openFileSource(path.c_str(), &opened);
    EXPECT_TRUE(source) << path << ": " << opened.what;
    if (!source) return result;
    result.picture.width = 0xDEAD;  // shows a failed read that touched the picture
    oxm::kit::KitBytes held(*source);
    result.ok = oxm::kit::readPcx(held, withPixels, &result.picture).ok();
    if (!result.ok) {
        EXPECT_EQ(result.picture.width, 0xDEADu) << "a refused read changed the picture";
    }
    return result;
}

Result readBytes(const std::vector<uint8_t>& bytes, bool withPixels) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("picture.pcx");
    oxmtest::writeWholeFile(path, bytes);
    return readFile(path, withPixels);
}

// The colour of the pixel at (x, y), y counted from the top, looked up in
// the palette below 24 bits.
stilltest::Pixel pixelOf(const KitPicture& p, uint32_t x, uint32_t y) {
    const uint64_t line = (uint64_t(p.width) * p.bitsPerPixel + 31) / 32 * 4;
    const uint8_t* row = p.data.data() + (p.height - 1 - y) * line;
    if (p.bitsPerPixel == 24) return {row[3 * x + 2], row[3 * x + 1], row[3 * x], 255};
    uint32_t index = 0;
    if (p.bitsPerPixel == 8) index = row[x];
    if (p.bitsPerPixel == 4) index = (row[x / 2] >> ((x % 2) ? 0 : 4)) & 0xF;
    if (p.bitsPerPixel == 1) index = (row[x / 8] >> (7 - x % 8)) & 1;
    return {p.palette[index].red, p.palette[index].green, p.palette[index].blue, 255};
}

void expectTruth(const Result& result, const Truth& truth, uint32_t bits) {
    ASSERT_TRUE(result.ok);
    const KitPicture& p = result.picture;
    ASSERT_EQ(p.width, truth.width);
    ASSERT_EQ(p.height, truth.height);
    ASSERT_EQ(p.bitsPerPixel, bits);
    ASSERT_EQ(p.data.size(), (uint64_t(p.width) * bits + 31) / 32 * 4 * p.height);
    for (uint32_t y = 0; y < truth.height; ++y) {
        for (uint32_t x = 0; x < truth.width; ++x) {
            const stilltest::Pixel got = pixelOf(p, x, y);
            const stilltest::Pixel& want = truth.pixels[y * truth.width + x];
            EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b) << "pixel " << x << "," << y;
        }
    }
}

struct ToolMade {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* truth;
    uint32_t bits;
};

std::vector<ToolMade> toolMade() {
    return {{"rgb24 fixture", oxmtest::readWholeFile(fixture("rgb24.pcx")), "truth_colour.ppm", 24},
            {"1-bit", fromHex(kNetpbmMono), "truth_mono.pbm", 1},
            {"three 1-bit planes", fromHex(kNetpbmPlanes), "truth_colour.ppm", 4},
            {"one 4-bit plane", fromHex(kNetpbmPacked), "truth_colour.ppm", 4},
            {"8-bit", netpbm8Bit(), "truth_colour.ppm", 8}};
}

TEST(KitPcx, ToolMadeFilesGiveTheTruthPixelsBottomLineFirst) {
    for (const ToolMade& file : toolMade()) {
        SCOPED_TRACE(file.name);
        expectTruth(readBytes(file.bytes, true), readTruth(fixture(file.truth)), file.bits);
    }
}

TEST(KitPcx, FixtureOnDiskReadsWithAndWithoutPixels) {
    const Result full = readFile(fixture("rgb24.pcx"), true);
    expectTruth(full, readTruth(fixture("truth_colour.ppm")), 24);
    const Result header = readFile(fixture("rgb24.pcx"), false);
    ASSERT_TRUE(header.ok);
    EXPECT_EQ(header.picture.width, 6u);
    EXPECT_EQ(header.picture.height, 4u);
    EXPECT_EQ(header.picture.bitsPerPixel, 24u);
    EXPECT_TRUE(header.picture.data.empty());
}

TEST(KitPcx, HeaderOnlyReadGivesThePalette) {
    for (const ToolMade& file : toolMade()) {
        if (file.bits == 24) continue;
        SCOPED_TRACE(file.name);
        const Result header = readBytes(file.bytes, false);
        const Result full = readBytes(file.bytes, true);
        ASSERT_TRUE(header.ok && full.ok);
        EXPECT_EQ(header.picture.bitsPerPixel, file.bits);
        EXPECT_TRUE(header.picture.data.empty());
        EXPECT_EQ(0, std::memcmp(header.picture.palette, full.picture.palette, sizeof full.picture.palette));
    }
    // 200,100,50 is the third colour netpbm put in the 256-colour map.
    const Result eight = readBytes(netpbm8Bit(), false);
    EXPECT_EQ(eight.picture.palette[2].red, 200);
    EXPECT_EQ(eight.picture.palette[2].green, 100);
    EXPECT_EQ(eight.picture.palette[2].blue, 50);
}

TEST(KitPcx, EveryFileCutShortIsRefused) {
    for (const ToolMade& file : toolMade()) {
        SCOPED_TRACE(file.name);
        for (size_t length = 0; length < file.bytes.size(); ++length) {
            const std::vector<uint8_t> cut(file.bytes.begin(), file.bytes.begin() + length);
            EXPECT_FALSE(readBytes(cut, true).ok) << "cut at " << length;
            if (length < 128) {
                EXPECT_FALSE(readBytes(cut, false).ok) << "header cut at " << length;
            }
        }
    }
}

// A header for a picture of `width` x `height` from the origin.
std::vector<uint8_t> header(uint8_t version, uint8_t encoding, uint8_t bitsPerPlane, uint8_t planes, uint32_t width,
                            uint32_t height, uint16_t bytesPerLine) {
    std::vector<uint8_t> h(128, 0);
    h[0] = 0x0A;
    h[1] = version;
    h[2] = encoding;
    h[3] = bitsPerPlane;
    h[8] = uint8_t(width - 1);
    h[9] = uint8_t((width - 1) >> 8);
    h[10] = uint8_t(height - 1);
    h[11] = uint8_t((height - 1) >> 8);
    h[65] = planes;
    h[66] = uint8_t(bytesPerLine);
    h[67] = uint8_t(bytesPerLine >> 8);
    // Two entries of the 16-colour map, to tell it from the fixed colours.
    const uint8_t map[] = {1, 2, 3, 250, 251, 252};
    std::memcpy(h.data() + 16, map, sizeof map);
    return h;
}

std::vector<uint8_t> with(std::vector<uint8_t> head, const std::vector<uint8_t>& data) {
    head.insert(head.end(), data.begin(), data.end());
    return head;
}

TEST(KitPcx, StoredLinesAreReadAndBitsPastTheWidthCleared) {
    // 3 x 2 at 1 bit, stored, two bytes a line, every bit set on the top line.
    const Result r = readBytes(with(header(5, 0, 1, 1, 3, 2, 2), {0xFF, 0xFF, 0x40, 0x00}), true);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.picture.data.size(), 8u);
    const std::vector<uint8_t> want = {0x40, 0, 0, 0, 0xE0, 0, 0, 0};
    EXPECT_EQ(r.picture.data, want);
    EXPECT_EQ(r.picture.palette[1].red, 250);
}

TEST(KitPcx, AFileLargerThanItsFirstReadKeepsItsMapAndLines) {
    // 300 x 300 at 8 bits, stored: past the bytes the header read holds, so
    // the closing map and the lines come from later reads.
    std::vector<uint8_t> lines(300 * 300);
    for (size_t k = 0; k < lines.size(); ++k) lines[k] = uint8_t(k % 251);
    std::vector<uint8_t> map(769, 0);
    map[0] = 0x0C;
    map[1 + 3 * 7] = 77;  // red of entry 7
    const std::vector<uint8_t> file = with(with(header(5, 0, 8, 1, 300, 300, 300), lines), map);
    const Result head = readBytes(file, false);
    ASSERT_TRUE(head.ok);
    EXPECT_EQ(head.picture.palette[7].red, 77);
    const Result whole = readBytes(file, true);
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.picture.palette[7].red, 77);
    ASSERT_EQ(whole.picture.data.size(), 300u * 300u);
    // The first stored line is the top one: the last line of the kit's data.
    EXPECT_TRUE(std::equal(lines.begin(), lines.begin() + 300, whole.picture.data.end() - 300));
}

TEST(KitPcx, FilesWithoutAHeaderMapGetTheFixedColours) {
    const std::vector<uint8_t> data = {0xC2, 0x1F, 0xC2, 0x00};  // 3 x 2 at 4 bits
    const Result old4 = readBytes(with(header(3, 1, 4, 1, 3, 2, 2), data), true);
    ASSERT_TRUE(old4.ok);
    EXPECT_EQ(old4.picture.palette[1].blue, 0xAA);
    EXPECT_EQ(old4.picture.palette[15].red, 0xFF);
    const Result old1 = readBytes(with(header(0, 1, 1, 1, 3, 2, 2), data), true);
    ASSERT_TRUE(old1.ok);
    EXPECT_EQ(old1.picture.palette[0].red, 0);
    EXPECT_EQ(old1.picture.palette[1].green, 0xFF);
    const Result map4 = readBytes(with(header(2, 1, 4, 1, 3, 2, 2), data), true);
    ASSERT_TRUE(map4.ok);
    EXPECT_EQ(map4.picture.palette[1].blue, 252);
}

TEST(KitPcx, BadHeadersAreRefusedWithAndWithoutPixels) {
    const std::vector<uint8_t> goodData(64, 0);  // stored zeros: enough for any case below
    struct Case {
        const char* what;
        std::vector<uint8_t> head;
    };
    std::vector<Case> cases = {
        {"unknown version", header(1, 0, 1, 1, 8, 2, 2)},
        {"unknown encoding", header(5, 2, 1, 1, 8, 2, 2)},
        {"two bits in one plane", header(5, 0, 2, 1, 8, 2, 2)},
        {"five 1-bit planes", header(5, 0, 1, 5, 8, 2, 2)},
        {"two 4-bit planes", header(5, 0, 4, 2, 8, 2, 4)},
        {"four 8-bit planes", header(5, 0, 8, 4, 4, 2, 4)},
        {"256 colours before the last version", header(3, 0, 8, 1, 4, 2, 4)},
        {"plane line shorter than the width", header(5, 0, 1, 1, 17, 2, 2)},
        {"plane line far past the widest picture", header(5, 0, 1, 1, 8, 2, 60000)},
        {"width past the limit", header(5, 0, 1, 1, oxm::kMaxStillSide + 1, 1, 2054)},
        {"height past the limit", header(5, 0, 1, 1, 8, oxm::kMaxStillSide + 1, 2)},
        {"no plane at all", header(5, 0, 8, 0, 4, 2, 4)},
    };
    Case badMaker{"not the maker byte", header(5, 0, 1, 1, 8, 2, 2)};
    badMaker.head[0] = 0x0B;
    cases.push_back(badMaker);
    Case reversedWindow{"window ends before it starts", header(5, 0, 1, 1, 8, 2, 2)};
    reversedWindow.head[4] = 9;  // xMin past xMax
    cases.push_back(reversedWindow);
    Case reversedRows{"window ends above its top", header(5, 0, 1, 1, 8, 2, 2)};
    reversedRows.head[6] = 2;
    cases.push_back(reversedRows);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = with(c.head, goodData);
        EXPECT_FALSE(readBytes(file, false).ok);
        EXPECT_FALSE(readBytes(file, true).ok);
    }
}

TEST(KitPcx, SizesAtTheLimitPassWithTheirLinesAndAreRefusedWithout) {
    // 16384 x 1 at one bit: 2048 bytes a line, coded as runs of 63 bytes.
    std::vector<uint8_t> runs;
    for (uint32_t left = oxm::kMaxStillSide / 8; left > 0;) {
        const uint32_t n = left < 63 ? left : 63;
        runs.push_back(static_cast<uint8_t>(0xC0 | n));
        runs.push_back(0xFF);
        left -= n;
    }
    const std::vector<uint8_t> wide = header(5, 1, 1, 1, oxm::kMaxStillSide, 1, oxm::kMaxStillSide / 8);
    EXPECT_TRUE(readBytes(with(wide, runs), false).ok);
    const Result whole = readBytes(with(wide, runs), true);
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.picture.data, std::vector<uint8_t>(oxm::kMaxStillSide / 8, 0xFF));
    // Without its lines the header is refused: a few bytes cannot make them.
    EXPECT_FALSE(readBytes(wide, false).ok);
    EXPECT_FALSE(readBytes(header(5, 1, 1, 1, 8, oxm::kMaxStillSide, 2), false).ok);
}

TEST(KitPcx, BadRunsAreRefused) {
    // 4 x 2 at 8 bits: four bytes a line, then the 256-colour map.
    std::vector<uint8_t> map(769, 0);
    map[0] = 0x0C;
    auto eightBit = [&map](const std::vector<uint8_t>& data) { return with(with(header(5, 1, 8, 1, 4, 2, 4), data), map); };
    ASSERT_TRUE(readBytes(eightBit({0xC4, 7, 0xC4, 9}), true).ok);
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"run past the end of the first line", {0xC5, 7, 0xC3, 9}},
        {"run past the end of the last line", {0xC4, 7, 0xC2, 9, 0xC3, 9}},
        {"run past the end of the longest length", {0xFF, 7}},
        {"empty run", {0xC0, 7, 0xC4, 7, 0xC4, 9}},
        {"lines missing before the map", {0xC4, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(readBytes(eightBit(c.data), true).ok);
    }
    // A run whose value is missing: the coded data stops at the run byte.
    EXPECT_FALSE(readBytes(with(header(5, 1, 1, 1, 8, 1, 2), {0xC1, 0xFF, 0xC1}), true).ok);
    // Runs stay within the line of all planes, not of one: 24 bits, 2 x 1,
    // one run covers the line of every plane.
    const Result allPlanes = readBytes(with(header(5, 1, 8, 3, 2, 1, 2), {0xC6, 0x80}), true);
    ASSERT_TRUE(allPlanes.ok);
    EXPECT_EQ(allPlanes.picture.data, (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0, 0}));
}

TEST(KitPcx, EightBitFilesNeedTheMapMarker) {
    std::vector<uint8_t> bytes = netpbm8Bit();
    bytes[128 + 24] = 0x0D;
    EXPECT_FALSE(readBytes(bytes, true).ok);
    EXPECT_FALSE(readBytes(bytes, false).ok);
    // Header and map only: the map may not overlap the header.
    std::vector<uint8_t> shortFile(bytes.begin(), bytes.begin() + 128);
    shortFile.resize(128 + 768, 0);
    shortFile[127] = 0x0C;
    EXPECT_FALSE(readBytes(shortFile, false).ok);
}

}  // namespace
