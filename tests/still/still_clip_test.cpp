// A still through the clip interface: the one-frame answers, the refusals,
// and the picture of each format made by an independent tool, compared with
// what its truth image says it must be.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "base/last_error.h"
#include "still/oxm_file_still.h"
#include "still/still_messages.h"
#include "still_fixture.h"
#include "temp_dir.h"

namespace {

using stilltest::fixture;

// Copies a fixture's bytes under the name `as` in the temporary folder, so a test can choose the
// extension and delete the file without touching the fixture itself.
std::string copyInto(const oxmtest::TempDir& dir, const std::string& fixtureName, const std::string& as) {
    const std::string path = dir.file(as);
    oxmtest::writeWholeFile(path, oxmtest::readWholeFile(fixture(fixtureName)));
    return path;
}

// What one read delivers: the five flags and the video and key bytes. The
// buffers carry a guard past the picture and start filled with a marker.
struct Delivery {
    // In ReadData's order: video, second-field video, key, second key, audio; each starts true, so
    // a false one shows the read cleared it.
    bool flags[5];
    std::vector<uint8_t> video, video2, key, key2, audio;
};

// Every buffer is filled with this byte before a read; any other byte past the picture, or in a
// buffer the still should leave alone, means the read wrote there.
constexpr uint8_t kMarker = 0xC3;
constexpr size_t kGuard = 64;

// Video and key buffers hold the requested size plus kGuard marker bytes, while the second-field,
// second-key and audio buffers get 64 bytes only, since the tests expect a still never to write
// them.
Delivery readFrame(OxmFile& clip, uint32_t frame, size_t videoBytes, size_t keyBytes) {
    Delivery d;
    d.video.assign(videoBytes + kGuard, kMarker);
    d.video2.assign(64, kMarker);
    d.key.assign(keyBytes + kGuard, kMarker);
    d.key2.assign(64, kMarker);
    d.audio.assign(64, kMarker);
    for (bool& f : d.flags) f = true;
    clip.ReadData(frame, d.video.data(), &d.flags[0], d.video2.data(), &d.flags[1], d.key.data(), &d.flags[2],
                  d.key2.data(), &d.flags[3], d.audio.data(), &d.flags[4]);
    return d;
}

// True when every byte from `from` to the end is still the marker; passing the picture's size
// checks only the guard.
bool allMarker(const std::vector<uint8_t>& bytes, size_t from = 0) {
    for (size_t k = from; k < bytes.size(); ++k) {
        if (bytes[k] != kMarker) return false;
    }
    return true;
}

// The path cannot exist, so each answer checked before the resolution query must come without
// reading the file.
TEST(StillClip, AnswersAsAOneFrameClipWithoutOpeningTheFile) {
    OxmFile_Still still("/nonexistent/folder/picture.bmp");
    OxmFile& clip = still;
    EXPECT_EQ(clip.GetNoFrames(), 1u);
    EXPECT_EQ(clip.GetFramesPerSecond(), 1.0);
    EXPECT_FALSE(clip.IsFielded());
    EXPECT_TRUE(clip.HasVideoChannel());
    EXPECT_FALSE(clip.HasAudioChannel());
    // Starts at 99 so the expected 0 shows the call wrote it.
    uint32_t bytes = 99;
    clip.GetRAWMaxAudioSampleSize(bytes);
    EXPECT_EQ(bytes, 0u);
    uint32_t frame = 9, samples = 9, offset = 9;
    // A still has no sound, so any time is expected to map to frame 0 with no samples and no
    // offset.
    clip.ComputeFrameNumber(123456, frame, samples, offset);
    EXPECT_EQ(frame + samples + offset, 0u);
    EXPECT_EQ(clip.GetNoSamples(), 0u);
    EXPECT_EQ(clip.GetNoSamples(7u), 0u);
    // Only a query that needs the image opens it, and the file is missing.
    uint32_t width = 5, lines = 5;
    // The failure is seen as the thrown message, and width keeping its 5 shows nothing was written
    // before the throw.
    EXPECT_EQ(oxmtest::messageRaisedBy([&] { clip.GetRAWVideoDataResolution(width, lines); }), oxm::kMsgStillCannotOpen);
    EXPECT_EQ(width, 5u);
}

// Every writing, cutting and audio call must refuse: flags cleared, the shared buffer left as 0x11
// bytes and the file's bytes as they were.
TEST(StillClip, RefusesWritingCuttingAndAudioAndLeavesTheFileAlone) {
    oxmtest::TempDir dir;
    const std::string path = copyInto(dir, "rgb24.bmp", "picture.bmp");
    const std::vector<uint8_t> before = oxmtest::readWholeFile(path);
    // Held through the OxmFile base, so the calls below go through the clip interface.
    std::unique_ptr<OxmFile> clip(new OxmFile_Still(path.c_str()));
    std::vector<uint8_t> buffer(4096, 0x11);
    bool flags[5] = {true, true, true, true, true};
    clip->WriteData(0, buffer.data(), &flags[0], buffer.data(), &flags[1], buffer.data(), &flags[2], buffer.data(),
                    &flags[3], buffer.data(), &flags[4]);
    for (bool f : flags) EXPECT_FALSE(f);
    // All null pointers and flags: the call must return without touching anything.
    clip->WriteData(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(clip->CutOxm(0));
    EXPECT_FALSE(clip->ReadAudioSamples_32(0, 4, buffer.data()));
    EXPECT_FALSE(clip->ReadAudioSamples_16(0, 4, buffer.data()));
    EXPECT_FALSE(clip->WriteAudioSamples_32(0, 4, buffer.data()));
    EXPECT_FALSE(clip->WriteAudioSamples_16(0, 4, buffer.data()));
    EXPECT_EQ(buffer, std::vector<uint8_t>(4096, 0x11));
    EXPECT_EQ(oxmtest::readWholeFile(path), before);
}

// `file` is the fixture decoded, `truth` the image its picture must match, and `alpha` whether the
// still reports alpha and fills the key.
struct FormatCase {
    const char* file;
    const char* truth;
    bool alpha;
};

// 1, 4, 8, 24 and 32 bits a pixel across the nine published formats; TIFF
// in each of its layouts, every one delivered as colour.
const FormatCase kFormats[] = {
    {"rgb24.bmp", "truth_colour.ppm", false}, {"pal8.bmp", "truth_colour.ppm", false},
    {"pal4.bmp", "truth_colour.ppm", false},  {"mono12.bmp", "truth_mono.pbm", false},
    {"pal.gif", "truth_colour.ppm", false},   {"rgb24.pcx", "truth_colour.ppm", false},
    {"rgb24.tif", "truth_colour.ppm", false}, {"rgba32.tif", "truth_alpha.pam", true},
    {"rgb24_lzw_tiled_planar.tif", "truth_colour.ppm", false}, {"rgb48.tif", "truth_colour.ppm", false},
    {"pal.tif", "truth_colour.ppm", false},   {"grey8.tif", "truth_grey.pgm", false},
    {"mono12.tif", "truth_mono.pbm", false},
    {"rgb24.tga", "truth_colour.ppm", false}, {"rgba32.tga", "truth_alpha.pam", true},
    {"pal.iff", "truth_colour.ppm", false},   {"grey8.pgm", "truth_grey.pgm", false},
    {"rgb24_raw.ppm", "truth_colour.ppm", false}, {"mono12.xbm", "truth_mono.pbm", false},
    // BMP as ImageMagick, FFmpeg and Pillow write it: 124-byte headers with
    // and without alpha masks, OS/2 1.x, run-length 8-bit, 16-bit with and
    // without masks (their truth is Pillow's decode), 32-bit whose fourth
    // byte is alpha.
    {"bmp_im_v5_24.bmp", "truth_colour.ppm", false}, {"bmp_im_v5_32_alpha.bmp", "truth_alpha.pam", true},
    {"bmp_im_os2.bmp", "truth_colour.ppm", false},   {"bmp_im_rle8.bmp", "truth_colour.ppm", false},
    {"bmp_im_565.bmp", "truth_565.ppm", false},      {"bmp_ff_555.bmp", "truth_555.ppm", false},
    {"bmp_ff_32_alpha.bmp", "truth_alpha.pam", true}, {"bmp_pil_pal8.bmp", "truth_colour.ppm", false},
    // netpbm: 16-bit samples, another maximum, a raw bitmap, a comment.
    {"rgb48.ppm", "truth_colour.ppm", false},        {"grey16.pgm", "truth_grey.pgm", false},
    {"grey16_ff.pgm", "truth_grey.pgm", false},      {"plain1000.ppm", "truth_colour.ppm", false},
    {"mono12_raw.pgm", "truth_mono.pbm", false},     {"grey_commented.pgm", "truth_grey.pgm", false},
    {"truth_colour.ppm", "truth_colour.ppm", false}, {"mono12_plain.ppm", "truth_mono.pbm", false},
    // GIF: interlaced, ImageMagick's, a picture's own palette.
    {"pal_interlaced.gif", "truth_colour.ppm", false}, {"gif_im.gif", "truth_colour.ppm", false},
    {"pal_local.gif", "truth_colour.ppm", false},
    // PNG: every colour type, 1 to 16 bits, interlaced, alpha and a palette's
    // transparency as the key.
    {"png_im_rgb.png", "truth_colour.ppm", false},   {"png_im_rgba.png", "truth_alpha.pam", true},
    {"png_im_pal.png", "truth_colour.ppm", false},   {"png_im_grey16.png", "truth_grey.pgm", false},
    {"png_im_rgb48_interlaced.png", "truth_colour.ppm", false}, {"png_im_rgba64.png", "truth_alpha.pam", true},
    {"png_pnm_mono1.png", "truth_mono.pbm", false},  {"png_pnm_transparent.png", "truth_transparent.pam", true},
    {"png_ff_rgb.png", "truth_colour.ppm", false},   {"png_pil_pal4.png", "truth_colour.ppm", false},
    {"png_im_grey_alpha.png", "truth_grey_alpha.pam", true},
    // TIFF in tiles.
    {"rgb24_tiled.tif", "truth_colour.ppm", false},
};

class StillFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StillFormats, DeliversThePictureOfItsTruthImage) {
    const FormatCase& c = GetParam();
    const stilltest::Truth truth = stilltest::readTruth(fixture(c.truth));
    // UYVY takes two bytes a pixel and the key one, so for example a 6 by 4 truth needs 48 video
    // and 24 key bytes.
    const size_t pixels = truth.width * truth.height;
    OxmFile_Still still(fixture(c.file).c_str());
    uint32_t width = 0, lines = 0;
    still.GetRAWVideoDataResolution(width, lines);
    EXPECT_EQ(width, truth.width);
    EXPECT_EQ(lines, truth.height);
    EXPECT_EQ(still.HasAlphaChannel(), c.alpha);

    // The video buffer holds exactly the picture's UYVY size, so any byte past pixels * 2 lies in
    // the guard.
    const Delivery first = readFrame(still, 0, pixels * 2, pixels);
    ASSERT_TRUE(first.flags[0]);
    EXPECT_EQ(std::vector<uint8_t>(first.video.begin(), first.video.begin() + pixels * 2),
              stilltest::expectedUyvy(truth));
    EXPECT_TRUE(allMarker(first.video, pixels * 2)) << "written past the picture";
    // The key flag follows alpha: set and filled for alpha images, and for the rest cleared with
    // the whole key buffer left as marker bytes.
    EXPECT_EQ(first.flags[2], c.alpha);
    if (c.alpha) {
        EXPECT_EQ(std::vector<uint8_t>(first.key.begin(), first.key.begin() + pixels), stilltest::alphaOf(truth));
        EXPECT_TRUE(allMarker(first.key, pixels));
    } else {
        EXPECT_TRUE(allMarker(first.key)) << "a key written for an image without alpha";
    }
    // Second field, second key and audio stay unfilled for a still, their flags false and their
    // buffers marker bytes.
    EXPECT_FALSE(first.flags[1]);
    EXPECT_FALSE(first.flags[3]);
    EXPECT_FALSE(first.flags[4]);
    EXPECT_TRUE(allMarker(first.video2) && allMarker(first.key2) && allMarker(first.audio));

    // A still answers every frame number with its one picture, so frame 1000 must match frame 0
    // byte for byte, guards included.
    const Delivery later = readFrame(still, 1000, pixels * 2, pixels);
    EXPECT_EQ(later.video, first.video);
    EXPECT_EQ(later.key, first.key);
    // Alpha is asked again after two reads and must not change.
    EXPECT_EQ(still.HasAlphaChannel(), c.alpha);
}

// Test names allow only letters, digits and underscores, so `rgb24.bmp` becomes `rgb24_bmp`; the
// unsigned char cast keeps isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Fixtures, StillFormats, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             std::string name = info.param.file;
                             for (char& ch : name) {
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// The extension `.TgA` must select the TGA reader as `.tga` would; 6*4*2 is the 48 UYVY bytes of
// the 24-pixel colour truth.
TEST(StillClip, ExtensionsMatchWhateverTheirCase) {
    oxmtest::TempDir dir;
    OxmFile_Still still(copyInto(dir, "rgb24.tga", "picture.TgA").c_str());
    const Delivery d = readFrame(still, 0, 6 * 4 * 2, 0);
    EXPECT_TRUE(d.flags[0]);
    EXPECT_EQ(std::vector<uint8_t>(d.video.begin(), d.video.begin() + 48),
              stilltest::expectedUyvy(stilltest::readTruth(fixture("truth_colour.ppm"))));
}

// The first read must load the header with the picture: the file is deleted afterwards, yet the
// size and alpha still answer.
TEST(StillClip, ReadBeforeAnyQueryLoadsTheHeaderToo) {
    oxmtest::TempDir dir;
    const std::string path = copyInto(dir, "rgba32.tga", "picture.tga");
    OxmFile_Still still(path.c_str());
    // rgba32.tga is 6 by 2: 12 pixels, so 24 video bytes and 12 key bytes.
    EXPECT_TRUE(readFrame(still, 0, 24, 12).flags[0]);
    std::remove(path.c_str());
    uint32_t width = 0, lines = 0;
    still.GetRAWVideoDataResolution(width, lines);  // must not go back to the file
    EXPECT_EQ(width, 6u);
    EXPECT_EQ(lines, 2u);
    EXPECT_TRUE(still.HasAlphaChannel());
}

// -- JPEG ------------------------------------------------------------------

// The stored components, decoded here independently of the library.
std::vector<uint8_t> decodeStoredYCbCr(const std::string& path, uint32_t* width, uint32_t* height) {
    // Asking libjpeg for JCS_YCbCr after reading the header returns a YCbCr file's components as
    // stored, with no conversion to RGB; each row goes in at scanline * width * 3.
    FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_YCbCr;
    jpeg_start_decompress(&cinfo);
    *width = cinfo.output_width;
    *height = cinfo.output_height;
    std::vector<uint8_t> samples(cinfo.output_width * cinfo.output_height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = samples.data() + cinfo.output_scanline * cinfo.output_width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return samples;
}

// Parameterised over the 4:2:0 and 4:4:4 colour fixtures; both are 16 by 8.
class StillColourJpeg : public ::testing::TestWithParam<const char*> {};

TEST_P(StillColourJpeg, DeliversTheStoredComponentsReordered) {
    oxmtest::TempDir dir;
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> ycc = decodeStoredYCbCr(fixture(GetParam()), &width, &height);
    std::vector<uint8_t> want;
    // Each pixel pair p, p+1 becomes Cb(p), Y(p), Cr(p), Y(p+1): chroma is taken from the pair's
    // first pixel alone, not averaged over both.
    for (size_t p = 0; p < size_t(width) * height; p += 2) {
        want.insert(want.end(), {ycc[3 * p + 1], ycc[3 * p], ycc[3 * p + 2], ycc[3 * p + 3]});
    }
    // Under a name with no kit extension, and under a bitmap's name.
    for (const char* as : {"picture.dat", "picture.bmp"}) {
        OxmFile_Still still(copyInto(dir, GetParam(), as).c_str());
        uint32_t w = 0, h = 0;
        still.GetRAWVideoDataResolution(w, h);
        EXPECT_EQ(w, 16u);
        EXPECT_EQ(h, 8u);
        EXPECT_FALSE(still.HasAlphaChannel());
        // A 128-byte key buffer is offered, but without alpha it must stay all marker bytes and
        // its flag false.
        const Delivery d = readFrame(still, 0, want.size(), 128);
        ASSERT_TRUE(d.flags[0]) << as;
        EXPECT_FALSE(d.flags[2]);
        EXPECT_EQ(std::vector<uint8_t>(d.video.begin(), d.video.begin() + want.size()), want) << as;
        EXPECT_TRUE(allMarker(d.video, want.size()));
        EXPECT_TRUE(allMarker(d.key));
        EXPECT_EQ(readFrame(still, 1000, want.size(), 128).video, d.video);
    }
    // The top line of the gradient is pure red, and unsubsampled its chroma
    // stays so: full-range JPEG values, not studio range, and no matrix of
    // the library's own.
    if (std::string(GetParam()) == "colour444.jpg") {
        // Pure red in full range: Y = 0.299 * 255 ≈ 76, Cb = 128 - 0.169 * 255 ≈ 85, Cr = 128 +
        // 0.5 * 255, held at 255.
        EXPECT_NEAR(want[1], 76, 3);
        EXPECT_NEAR(want[0], 85, 3);
        EXPECT_NEAR(want[2], 255, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Subsampling, StillColourJpeg, ::testing::Values("colour420.jpg", "colour444.jpg"));

// Each UYVY pair of a grey JPEG must carry 128 in both chroma bytes and the decoded grey value of
// each pixel as its luma.
TEST(StillJpeg, GreyJpegDeliversItsLumaWithNeutralChroma) {
    const stilltest::Truth grey = stilltest::readTruth(fixture("grey_decoded.pgm"));
    OxmFile_Still still(fixture("grey.jpg").c_str());
    const Delivery d = readFrame(still, 0, 16 * 8 * 2, 0);
    ASSERT_TRUE(d.flags[0]);
    for (size_t p = 0; p < grey.pixels.size(); p += 2) {
        ASSERT_EQ(d.video[2 * p], 128);
        ASSERT_EQ(d.video[2 * p + 1], grey.pixels[p].g);
        ASSERT_EQ(d.video[2 * p + 2], 128);
        ASSERT_EQ(d.video[2 * p + 3], grey.pixels[p + 1].g);
    }
}

// The first query and the first read each throw the type refusal; a read after that returns with
// the video flag cleared and the buffer untouched, throwing nothing.
TEST(StillJpeg, JpegsNotStoredAsYCbCrOrGreyAreRefusedCleanly) {
    for (const char* name : {"stored_rgb.jpg", "cmyk.jpg"}) {
        OxmFile_Still still(fixture(name).c_str());
        uint32_t w = 0, h = 0;
        EXPECT_EQ(oxmtest::messageRaisedBy([&] { still.GetRAWVideoDataResolution(w, h); }), oxm::kMsgNotValidFileType) << name;
        EXPECT_EQ(oxmtest::messageRaisedBy([&] { readFrame(still, 0, 16 * 8 * 2, 0); }), oxm::kMsgNotValidFileType) << name;
        const Delivery again = readFrame(still, 0, 16 * 8 * 2, 0);
        EXPECT_FALSE(again.flags[0]);
        EXPECT_TRUE(allMarker(again.video));
    }
}

// -- Failures ----------------------------------------------------------------

TEST(StillClip, OddWidthReportsItsSizeButDeliversNothingEver) {
    // A 5-pixel line cannot fill UYVY's two-pixel groups evenly; the size is still reported, but
    // every flag comes back false and no byte is written.
    for (const char* name : {"odd5x3.bmp", "odd5x3.jpg"}) {
        oxmtest::TempDir dir;
        // The copy keeps the fixture's extension: `odd5x3.jpg` is copied as `picture.jpg`.
        const std::string path = copyInto(dir, name, std::string("picture") + std::strrchr(name, '.'));
        OxmFile_Still still(path.c_str());
        uint32_t w = 0, h = 0;
        still.GetRAWVideoDataResolution(w, h);
        EXPECT_EQ(w, 5u);
        EXPECT_EQ(h, 3u);
        const Delivery d = readFrame(still, 0, 64, 64);
        for (bool f : d.flags) EXPECT_FALSE(f) << name;
        EXPECT_TRUE(allMarker(d.video) && allMarker(d.key));
        std::remove(path.c_str());
        const Delivery again = readFrame(still, 0, 64, 64);  // does not go back to the file
        EXPECT_FALSE(again.flags[0]);
    }
}

// A read that leaves a buffer it was given unfilled says why, for the first
// such buffer, with the load's own reason when that read loaded.
TEST(StillClip, AReadThatFillsNothingSaysWhy) {
    const struct {
        const char* fixture;
        const char* as;
        int buffer;  // the one buffer given: 0 video, 1 field 2, 2 key, 3 key 2, 4 audio
        std::vector<const char*> said;
    } cases[] = {
        {"odd5x3.bmp", "odd.bmp", 0, {"the picture could not be loaded", "5 pixels wide"}},
        {"odd5x3.jpg", "odd.jpg", 0, {"the picture could not be loaded", "5 pixels wide"}},
        {"rgb24.bmp", "picture.bmp", 1, {"one field only"}},
        {"rgb24.bmp", "picture.bmp", 2, {"no alpha"}},
        {"rgb24.bmp", "picture.bmp", 3, {"one key field only"}},
        {"rgb24.bmp", "picture.bmp", 4, {"no sound"}},
    };
    for (const auto& c : cases) {
        oxmtest::TempDir dir;
        const std::string path = copyInto(dir, c.fixture, c.as);
        SCOPED_TRACE(path + " buffer " + std::to_string(c.buffer));
        OxmFile_Still still(path.c_str());
        std::vector<uint8_t> buffer(64 * 1024);
        // Only the buffer under test is given and the other four are null, so the reason read back
        // belongs to that buffer.
        void* given[5] = {};
        given[c.buffer] = buffer.data();
        bool done[5] = {true, true, true, true, true};
        still.ReadData(0, given[0], &done[0], given[1], &done[1], given[2], &done[2], given[3], &done[3], given[4],
                       &done[4]);
        EXPECT_FALSE(done[c.buffer]);
        const std::string text = oxm::lastError();
        EXPECT_NE(text.find("OxmFile::ReadData: " + path + ": "), std::string::npos) << text;
        // Every phrase listed for the case must appear somewhere in the text, in any order.
        for (const char* part : c.said) EXPECT_NE(text.find(part), std::string::npos) << text;
    }
}

// The header is loaded first; with the file gone, a BMP's read throws the cannot-open message but
// a JPEG's throws the type refusal, and either way only once.
TEST(StillClip, FileThatVanishesAfterTheHeaderThrowsOnceThenDeliversNothing) {
    const struct {
        const char* fixture;
        const char* as;
        const char* message;
    } cases[] = {
        {"rgb24.bmp", "picture.bmp", oxm::kMsgStillCannotOpen},
        {"colour420.jpg", "picture.jpg", oxm::kMsgNotValidFileType},
    };
    for (const auto& c : cases) {
        oxmtest::TempDir dir;
        const std::string path = copyInto(dir, c.fixture, c.as);
        OxmFile_Still still(path.c_str());
        uint32_t w = 0, h = 0;
        still.GetRAWVideoDataResolution(w, h);
        EXPECT_GT(w, 0u);
        // Removed after the header load, so the read below must reopen the file for its pixels.
        std::remove(path.c_str());
        EXPECT_EQ(oxmtest::messageRaisedBy([&] { readFrame(still, 0, 256, 0); }), c.message);
        const Delivery again = readFrame(still, 0, 256, 0);
        EXPECT_FALSE(again.flags[0]);
        EXPECT_TRUE(allMarker(again.video));
        still.GetRAWVideoDataResolution(w, h);  // what was last stored
        EXPECT_GT(w, 0u);
    }
}

// A missing file gives cannot-open under .bmp but the type refusal under .jpg; text under an
// unknown extension or none is refused by type, and under a known one fails at the header.
TEST(StillClip, HeaderFailuresThrowTheirMessages) {
    oxmtest::TempDir dir;
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e', '\n'};
    const struct {
        const char* name;
        bool create;
        const char* message;
    } cases[] = {
        {"missing.bmp", false, oxm::kMsgStillCannotOpen},
        {"missing.jpg", false, oxm::kMsgNotValidFileType},
        {"text.xyz", true, oxm::kMsgNotValidFileType},
        {"noextension", true, oxm::kMsgNotValidFileType},
        {"text.bmp", true, oxm::kMsgStillCannotReadHeader},
        {"text.gif", true, oxm::kMsgStillCannotReadHeader},
        {"text.xbm", true, oxm::kMsgStillCannotReadHeader},
        // formats the kit knows by name but cannot read
        {"text.vid", true, oxm::kMsgStillCannotReadHeader},
        {"text.kps", true, oxm::kMsgStillCannotReadHeader},
        {"text.iax", true, oxm::kMsgStillCannotReadHeader},
        {"text.sprite", true, oxm::kMsgStillCannotReadHeader},
        {"text.pseg3820", true, oxm::kMsgStillCannotReadHeader},
    };
    // The descriptor count taken before the loop must hold after each case, so every failed load
    // closes what it opened.
    const int descriptors = oxmtest::openDescriptorCount();
    for (const auto& c : cases) {
        // Files marked not to be created stay missing, so those cases test the open itself.
        const std::string path = dir.file(c.name);
        if (c.create) oxmtest::writeWholeFile(path, text);
        OxmFile_Still still(path.c_str());
        uint32_t w = 0, h = 0;
        EXPECT_EQ(oxmtest::messageRaisedBy([&] { still.GetRAWVideoDataResolution(w, h); }), c.message) << c.name;
        // Answers false without throwing, though the read below throws the same message as the
        // query.
        EXPECT_FALSE(still.HasAlphaChannel()) << "the header load is tried once";
        EXPECT_EQ(oxmtest::messageRaisedBy([&] { readFrame(still, 0, 64, 0); }), c.message) << c.name;
        EXPECT_EQ(oxmtest::openDescriptorCount(), descriptors) << c.name;
    }
}

}  // namespace
