// The kit's TIFF reader: files written here byte by byte where a tool would
// not make them (a stored orientation, a size past the limit, a strip cut
// short), and libtiff's complaints, which must reach neither the terminal
// nor the process-wide handlers of a host that set its own.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "still/still_messages.h"
#include "still_fixture.h"
#include "still_load.h"
#include "temp_dir.h"

namespace {

using stilltest::fixture;
using stilltest::Loaded;
using stilltest::loadStill;

// Little-endian 16-bit value, low byte first.
void put16(std::vector<uint8_t>& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(std::vector<uint8_t>& b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// A little-endian, uncompressed, one-strip RGB TIFF of 8-bit samples,
// `lines` given in the order they are stored.
std::vector<uint8_t> rgbTiff(uint32_t width, uint32_t height, uint16_t orientation, const std::vector<uint8_t>& lines) {
    // The directory holds 11 entries of 12 bytes between a 2-byte count and a 4-byte
    // next-directory offset: 138 bytes from offset 8. The three bits-per-sample values, 6 bytes,
    // do not fit in an entry and go at 146, with the samples at 152.
    const uint16_t entries = 11;
    const uint32_t ifdBytes = 2 + entries * 12 + 4;
    const uint32_t bitsAt = 8 + ifdBytes;
    const uint32_t dataAt = bitsAt + 6;
    // "II" marks little-endian byte order, 42 is the TIFF magic, and the directory starts at
    // offset 8.
    std::vector<uint8_t> b = {'I', 'I', 42, 0};
    put32(b, 8);
    put16(b, entries);
    auto entry = [&b](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put16(b, tag);
        put16(b, type);
        put32(b, count);
        // A single SHORT value fills the first two bytes of the 4-byte value field, with two zero
        // bytes after it.
        if (type == 3 && count == 1) {
            put16(b, static_cast<uint16_t>(value));
            put16(b, 0);
        } else {
            put32(b, value);
        }
    };
    // Tags are written in ascending order: one strip of `height` rows, three samples per pixel,
    // with the strip's byte count taken from `lines`.
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 3, bitsAt);
    entry(259, 3, 1, 1);  // no compression
    entry(262, 3, 1, 2);  // RGB
    entry(273, 4, 1, dataAt);
    entry(274, 3, 1, orientation);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, height);
    entry(279, 4, 1, static_cast<uint32_t>(lines.size()));
    entry(284, 3, 1, 1);  // samples interleaved
    // A zero next-directory offset ends the chain after this one directory.
    put32(b, 0);
    for (int k = 0; k < 3; ++k) put16(b, 8);
    b.insert(b.end(), lines.begin(), lines.end());
    return b;
}

// The truth image's samples, top line first or bottom line first.
std::vector<uint8_t> samplesOf(const stilltest::Truth& truth, bool bottomFirst) {
    std::vector<uint8_t> out;
    for (uint32_t row = 0; row < truth.height; ++row) {
        const uint32_t y = bottomFirst ? truth.height - 1 - row : row;
        for (uint32_t x = 0; x < truth.width; ++x) {
            const stilltest::Pixel& p = truth.pixels[y * truth.width + x];
            out.insert(out.end(), {p.r, p.g, p.b});
        }
    }
    return out;
}

TEST(KitTiff, StoredOrientationIsHonoured) {
    oxmtest::TempDir dir;
    const stilltest::Truth truth = stilltest::readTruth(fixture("truth_colour.ppm"));
    const struct {
        uint16_t orientation;
        bool bottomFirst;
    } cases[] = {{1, false}, {4, true}};  // top-left, bottom-left
    for (const auto& c : cases) {
        const std::string path = dir.file("oriented.tif");
        const std::vector<uint8_t> lines = samplesOf(truth, c.bottomFirst);
        oxmtest::writeWholeFile(path, rgbTiff(truth.width, truth.height, c.orientation, lines));
        const Loaded got = loadStill(path);
        ASSERT_TRUE(got.delivered) << c.orientation << " " << got.thrown;
        EXPECT_EQ(got.video, stilltest::expectedUyvy(truth)) << "orientation " << c.orientation;
    }
}

TEST(KitTiff, SizesPastTheLimitAreRefusedAtTheHeader) {
    oxmtest::TempDir dir;
    const struct {
        uint32_t width, height;
    } sizes[] = {{16385, 2}, {2, 16385}, {65536, 65536}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {0, 4}, {4, 0}};
    for (const auto& s : sizes) {
        const std::string path = dir.file("huge.tif");
        oxmtest::writeWholeFile(path, rgbTiff(s.width, s.height, 1, std::vector<uint8_t>(96, 0x55)));
        const Loaded got = loadStill(path);
        EXPECT_EQ(got.thrown, oxm::kMsgStillCannotReadHeader) << s.width << " x " << s.height;
        EXPECT_FALSE(got.delivered);
    }
}

TEST(KitTiff, StripShorterThanItsLinesDeliversNothing) {
    oxmtest::TempDir dir;
    const stilltest::Truth truth = stilltest::readTruth(fixture("truth_colour.ppm"));
    std::vector<uint8_t> file = rgbTiff(truth.width, truth.height, 1, samplesOf(truth, false));
    // Only the header is whole: the width must still be reported with no message thrown, but no
    // picture is delivered.
    file.resize(file.size() - 10);  // the strip's byte count now reaches past the end
    const std::string path = dir.file("short.tif");
    oxmtest::writeWholeFile(path, file);
    const Loaded got = loadStill(path);
    EXPECT_EQ(got.thrown, "");
    EXPECT_EQ(got.width, truth.width);
    EXPECT_FALSE(got.delivered);
}

// Counts every call made to the handlers installed below as the host's.
int globalComplaints = 0;
void countComplaint(const char*, const char*, va_list) { ++globalComplaints; }

TEST(KitTiff, ComplaintsNeverReachTheProcessWideHandlers) {
    oxmtest::TempDir dir;
    std::vector<uint8_t> bytes = oxmtest::readWholeFile(fixture("rgb24_lzw_tiled_planar.tif"));
    // One broken file is cut at two thirds of its length; the other has every fifth byte of its
    // second half flipped with 0x5A.
    bytes.resize(bytes.size() * 2 / 3);
    const std::string cut = dir.file("cut.tif");
    oxmtest::writeWholeFile(cut, bytes);
    bytes = oxmtest::readWholeFile(fixture("rgb48.tif"));
    for (size_t k = bytes.size() / 2; k < bytes.size(); k += 5) bytes[k] ^= 0x5A;
    const std::string spoilt = dir.file("spoilt.tif");
    oxmtest::writeWholeFile(spoilt, bytes);

    // These stand for a host's own handlers. The previous ones are kept so they can be put back
    // below.
    const TIFFErrorHandler hostError = TIFFSetErrorHandler(countComplaint);
    const TIFFErrorHandler hostWarning = TIFFSetWarningHandler(countComplaint);
    globalComplaints = 0;
    ::testing::internal::CaptureStderr();
    for (const std::string& path : {cut, spoilt}) EXPECT_FALSE(loadStill(path).delivered) << path;
    // A good file is read between the broken ones, so a read that succeeds must not leave the
    // handlers changed either.
    EXPECT_TRUE(loadStill(fixture("rgba32.tif")).delivered);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // Still the host's handlers: nothing swapped them and left them so.
    EXPECT_EQ(TIFFSetErrorHandler(hostError), countComplaint);
    EXPECT_EQ(TIFFSetWarningHandler(hostWarning), countComplaint);
    EXPECT_EQ(globalComplaints, 0);
    EXPECT_EQ(printed, "");
}

}  // namespace
