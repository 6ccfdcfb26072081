// Hostile files: every fixture cut short and corrupted, sizes that overflow
// or pass the limit, depths that are no picture, and what is printed. A
// failure has to be one of the still's messages or a read that delivers
// nothing; nothing may be written past the picture, left open or printed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "still/oxm_file_still.h"
#include "still/still_messages.h"
#include "still_fixture.h"
#include "temp_dir.h"

namespace {

using stilltest::fixture;

void put16(std::vector<uint8_t>& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(std::vector<uint8_t>& b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// A plain Windows bitmap, written byte by byte: file header, 40-byte info
// header, then `dataBytes` bytes of pixels.
std::vector<uint8_t> bitmapFile(int32_t width, int32_t height, uint16_t bits, size_t dataBytes) {
    std::vector<uint8_t> b = {'B', 'M'};
    put32(b, static_cast<uint32_t>(54 + dataBytes));
    put32(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, static_cast<uint32_t>(width));
    put32(b, static_cast<uint32_t>(height));
    put16(b, 1);
    put16(b, bits);
    put32(b, 0);
    put32(b, static_cast<uint32_t>(dataBytes));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    for (size_t k = 0; k < dataBytes; ++k) b.push_back(static_cast<uint8_t>(k * 7));
    return b;
}

// By text: the same message may sit at different addresses in different units.
bool isStillMessage(const char* m) {
    const std::string text = m;
    return text == oxm::kMsgNotValidFileType || text == oxm::kMsgStillCannotOpen ||
           text == oxm::kMsgStillCannotReadHeader;
}

struct Outcome {
    bool threw = false;
    bool delivered = false;
    uint32_t width = 0, height = 0;
};

// Queries and reads a still the way the cache does, with a guard after the
// picture that must stay untouched.
Outcome probe(const std::string& path) {
    Outcome out;
    OxmFile_Still still(path.c_str());
    try {
        still.GetRAWVideoDataResolution(out.width, out.height);
        still.HasAlphaChannel();
    } catch (const char* m) {
        EXPECT_TRUE(isStillMessage(m)) << m;
        out.threw = true;
    }
    const size_t pixels = static_cast<size_t>(out.width) * out.height;
    if (pixels > 4096 * 4096) return out;
    std::vector<uint8_t> video(pixels * 2 + 64, 0xA5), key(pixels + 64, 0xA5);
    bool videoDone = false, keyDone = false;
    try {
        still.ReadData(0, video.data(), &videoDone, nullptr, nullptr, key.data(), &keyDone, nullptr, nullptr,
                       nullptr, nullptr);
    } catch (const char* m) {
        EXPECT_TRUE(isStillMessage(m)) << m;
        out.threw = true;
    }
    for (size_t k = pixels * 2; k < video.size(); ++k) EXPECT_EQ(video[k], 0xA5) << "written past the picture";
    for (size_t k = pixels; k < key.size(); ++k) EXPECT_EQ(key[k], 0xA5) << "written past the key";
    out.delivered = videoDone;
    return out;
}

const char* const kFixtures[] = {"rgb24.bmp",     "pal8.bmp",      "pal4.bmp",      "mono12.bmp",
                                 "pal.gif",       "rgb24.pcx",     "rgb24.tif",     "rgba32.tif",
                                 "rgb24_lzw_tiled_planar.tif",     "rgb48.tif",     "pal.tif",
                                 "mono12.tif",    "rgb24.tga",     "rgba32.tga",    "pal.iff",
                                 "grey8.pgm",     "rgb24_raw.ppm", "mono12.xbm",    "colour420.jpg",
                                 "colour444.jpg", "grey.jpg"};

TEST(StillHostile, FilesCutShortNeverDeliverAPicture) {
    oxmtest::TempDir dir;
    const int descriptors = oxmtest::openDescriptorCount();
    for (const char* name : kFixtures) {
        const std::vector<uint8_t> whole = oxmtest::readWholeFile(fixture(name));
        const std::string path = dir.file(std::string("cut") + std::strrchr(name, '.'));
        for (size_t length : {size_t(0), size_t(1), size_t(10), whole.size() / 2, whole.size() * 3 / 4}) {
            oxmtest::writeWholeFile(path, std::vector<uint8_t>(whole.begin(), whole.begin() + length));
            const Outcome out = probe(path);
            EXPECT_FALSE(out.delivered) << name << " cut to " << length;
        }
    }
    EXPECT_EQ(oxmtest::openDescriptorCount(), descriptors);
}

TEST(StillHostile, CorruptFilesFailCleanly) {
    oxmtest::TempDir dir;
    for (const char* name : kFixtures) {
        const std::vector<uint8_t> whole = oxmtest::readWholeFile(fixture(name));
        const std::string path = dir.file(std::string("bad") + std::strrchr(name, '.'));
        for (size_t at = 0; at < whole.size(); at += 3) {
            std::vector<uint8_t> bytes = whole;
            for (size_t k = at; k < at + 4 && k < bytes.size(); ++k) bytes[k] ^= 0xA7;
            oxmtest::writeWholeFile(path, bytes);
            probe(path);  // the checks are inside: messages, guards
        }
    }
}

TEST(StillHostile, DamagedJpegNamedJpgIsNotAValidType) {
    oxmtest::TempDir dir;
    std::vector<uint8_t> bytes = oxmtest::readWholeFile(fixture("colour420.jpg"));
    // Keep the JFIF marker, spoil the entropy-coded data near the end.
    for (size_t k = bytes.size() - 40; k < bytes.size() - 2; ++k) bytes[k] = 0xFF;
    const std::string path = dir.file("damaged.jpg");
    oxmtest::writeWholeFile(path, bytes);
    EXPECT_EQ(std::memcmp(bytes.data() + 6, "JFIF", 4), 0);
    OxmFile_Still still(path.c_str());
    bool done = true;
    std::vector<uint8_t> video(16 * 8 * 2);
    try {
        still.ReadData(0, video.data(), &done, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
        ADD_FAILURE() << "a damaged JPEG was read";
    } catch (const char* m) {
        EXPECT_EQ(std::string(m), oxm::kMsgNotValidFileType);
    }
}

TEST(StillHostile, OversizedImagesAreRefusedBeforeAnyAllocation) {
    oxmtest::TempDir dir;
    const struct {
        int32_t width, height;
        uint16_t bits;
    } bitmaps[] = {
        {100000, 100000, 24},   // width x height x 3 passes 32 bits
        {0x7FFFFFFF, 2, 32},    // a line alone passes 32 bits
        {16384, 16385, 8},      // just over the limit
        {2, -0x7FFFFFFF, 24},   // a top-down bitmap of absurd height
    };
    for (const auto& b : bitmaps) {
        const std::string path = dir.file("huge.bmp");
        oxmtest::writeWholeFile(path, bitmapFile(b.width, b.height, b.bits, 64));
        const Outcome out = probe(path);
        EXPECT_TRUE(out.threw) << b.width << " x " << b.height;
        EXPECT_FALSE(out.delivered);
    }
    // A JPEG whose frame header claims 65535 x 65535.
    std::vector<uint8_t> jpeg = oxmtest::readWholeFile(fixture("colour444.jpg"));
    for (size_t k = 0; k + 9 < jpeg.size(); ++k) {
        if (jpeg[k] == 0xFF && jpeg[k + 1] == 0xC0) {
            std::memset(&jpeg[k + 5], 0xFF, 4);
            break;
        }
    }
    for (const char* as : {"huge.jpg", "huge.dat", "huge.bmp"}) {
        oxmtest::writeWholeFile(dir.file(as), jpeg);
        const Outcome out = probe(dir.file(as));
        EXPECT_TRUE(out.threw) << as;
        EXPECT_FALSE(out.delivered) << as;
    }
}

// A header raised to promise more lines than the file holds, everything
// else whole: the readers behind these formats would read on at the end of
// the file, a byte at a time, for every line left.
std::vector<uint8_t> withNetpbmHeight(std::vector<uint8_t> bytes, const std::string& height) {
    const std::string head(bytes.begin(), bytes.begin() + 7);
    EXPECT_EQ(head.substr(2), "\n6 4\n") << "the fixture's header moved";
    const std::string raised = head.substr(0, 5) + height + "\n";
    bytes.erase(bytes.begin(), bytes.begin() + 7);
    bytes.insert(bytes.begin(), raised.begin(), raised.end());
    return bytes;
}

std::vector<uint8_t> withIlbmHeight(std::vector<uint8_t> bytes, uint16_t height) {
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find("BMHD");
    EXPECT_NE(at, std::string::npos);
    bytes[at + 10] = static_cast<uint8_t>(height >> 8);
    bytes[at + 11] = static_cast<uint8_t>(height);
    return bytes;
}

TEST(StillHostile, HeadersPromisingMoreLinesThanTheFileHoldsAreRefused) {
    oxmtest::TempDir dir;
    const struct {
        const char* fixture;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"grey8.pgm", withNetpbmHeight(oxmtest::readWholeFile(fixture("grey8.pgm")), "5")},
        {"grey8.pgm", withNetpbmHeight(oxmtest::readWholeFile(fixture("grey8.pgm")), "16384")},
        {"rgb24_raw.ppm", withNetpbmHeight(oxmtest::readWholeFile(fixture("rgb24_raw.ppm")), "5")},
        {"pal.iff", withIlbmHeight(oxmtest::readWholeFile(fixture("pal.iff")), 5)},
        {"pal.iff", withIlbmHeight(oxmtest::readWholeFile(fixture("pal.iff")), 16384)},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(std::string("raised") + std::strrchr(c.fixture, '.'));
        oxmtest::writeWholeFile(path, c.bytes);
        // The ILBM reader unpacks a packed body only when the pixels are
        // asked for, so there the refusal comes with the first read.
        if (std::string(c.fixture) == "pal.iff") {
            EXPECT_FALSE(probe(path).delivered) << c.fixture << " raised";
            continue;
        }
        OxmFile_Still still(path.c_str());
        uint32_t width = 0, height = 0;
        try {
            still.GetRAWVideoDataResolution(width, height);
            ADD_FAILURE() << c.fixture << " raised to " << height << " lines was taken";
        } catch (const char* m) {
            EXPECT_EQ(std::string(m), oxm::kMsgStillCannotReadHeader) << c.fixture;
        }
    }
    // The same files untouched still load.
    for (const char* name : {"grey8.pgm", "rgb24_raw.ppm", "pal.iff"}) EXPECT_TRUE(probe(fixture(name)).delivered);
}

// Inputs the fuzzer kept, each once a hang, an abort or a wild allocation
// inside a load; their first byte chose the name's extension there.
TEST(StillHostile, KeptFuzzInputsFailCleanly) {
    oxmtest::TempDir dir;
    const struct {
        const char* kept;
        const char* as;
    } inputs[] = {
        {"tiff_pixel_layout_asserted_in_the_old_reader", ".tif"},
        {"ilbm_body_shorter_than_its_lines", ".iff"},
        {"ilbm_chunk_walk_past_end_of_file", ".iff"},
        {"pnm_raw_samples_cut_short", ".pgm"},
        {"targa_id_field_past_end_of_file", ".tga"},
        {"gif_block_skip_past_end_of_file", ".gif"},
        {"xbm_declaration_without_bits", ".xbm"},
        // The size found by the image load differs from the one reported:
        // nothing may be delivered into buffers made for the reported size.
        {"jpeg_header_then_xbm_picture_of_another_size", ".xbm"},
        {"size_changes_between_header_and_image_load_a", ".xbm"},
        {"size_changes_between_header_and_image_load_b", ".xbm"},
    };
    for (const auto& input : inputs) {
        const std::vector<uint8_t> kept =
            oxmtest::readWholeFile(std::string(OXM_STILL_FUZZ_REGRESSIONS) + "/" + input.kept);
        ASSERT_GT(kept.size(), 1u) << input.kept;
        const std::string path = dir.file(std::string("kept") + input.as);
        oxmtest::writeWholeFile(path, std::vector<uint8_t>(kept.begin() + 1, kept.end()));
        EXPECT_FALSE(probe(path).delivered) << input.kept;
    }
}

TEST(StillHostile, NothingIsPrinted) {
    oxmtest::TempDir dir;
    const std::string badJpeg = dir.file("bad.jpg");
    std::vector<uint8_t> bytes = oxmtest::readWholeFile(fixture("colour420.jpg"));
    bytes.resize(bytes.size() / 2);
    oxmtest::writeWholeFile(badJpeg, bytes);
    const std::string badTiff = dir.file("bad.tif");
    bytes = oxmtest::readWholeFile(fixture("rgb24.tif"));
    bytes[bytes.size() / 2] ^= 0x55;
    bytes.resize(bytes.size() - 20);
    oxmtest::writeWholeFile(badTiff, bytes);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    for (const std::string& path : {fixture("rgb24.tif"), fixture("rgba32.tif"), badJpeg, badTiff,
                                    fixture("stored_rgb.jpg"), fixture("cmyk.jpg")}) {
        probe(path);
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

}  // namespace
