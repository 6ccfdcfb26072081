// oxmsrc and oxmdemux play what the clip holds: caps per standard, woven
// pictures and keys byte for byte in the standard's field order, sound on
// the cadence, a clip cut short, sound not yet laid down, and failures.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <OxmFile.h>
#include <gtest/gtest.h>

#include "gst_test_support.h"
#include "temp_dir.h"

using namespace oxmgsttest;

namespace {

// One broadcast standard as the tests see it: the field lines, from which makeClip and the helpers
// choose picture size and sound cadence, and the exact caps strings both players must announce for
// the picture and the key.
struct Standard {
    uint32_t fieldLines;
    const char* videoCaps;
    const char* keyCaps;
};

// Three entries, told apart by field lines: 288 gives 576 lines at 25/1, 240 gives 480 lines and
// 243 gives 486 lines, both at 30000/1001. Only 243 is bottom-field-first, which matches
// bottomFirst in the support code. Caps are compared as whole strings, so every field and its
// spelling must match what the elements print.
const Standard kStandards[] = {
    {288,
     "video/x-raw, format=(string)UYVY, width=(int)720, height=(int)576, interlace-mode=(string)interleaved, "
     "field-order=(string)top-field-first, pixel-aspect-ratio=(fraction)12/11, colorimetry=(string)bt601, "
     "framerate=(fraction)25/1",
     "video/x-raw, format=(string)GRAY8, width=(int)720, height=(int)576, interlace-mode=(string)interleaved, "
     "field-order=(string)top-field-first, pixel-aspect-ratio=(fraction)12/11, framerate=(fraction)25/1"},
    {240,
     "video/x-raw, format=(string)UYVY, width=(int)720, height=(int)480, interlace-mode=(string)interleaved, "
     "field-order=(string)top-field-first, pixel-aspect-ratio=(fraction)10/11, colorimetry=(string)bt601, "
     "framerate=(fraction)30000/1001",
     "video/x-raw, format=(string)GRAY8, width=(int)720, height=(int)480, interlace-mode=(string)interleaved, "
     "field-order=(string)top-field-first, pixel-aspect-ratio=(fraction)10/11, framerate=(fraction)30000/1001"},
    {243,
     "video/x-raw, format=(string)UYVY, width=(int)720, height=(int)486, interlace-mode=(string)interleaved, "
     "field-order=(string)bottom-field-first, pixel-aspect-ratio=(fraction)10/11, colorimetry=(string)bt601, "
     "framerate=(fraction)30000/1001",
     "video/x-raw, format=(string)GRAY8, width=(int)720, height=(int)486, interlace-mode=(string)interleaved, "
     "field-order=(string)bottom-field-first, pixel-aspect-ratio=(fraction)10/11, framerate=(fraction)30000/1001"},
};

// The same for every standard: two channels of 32-bit samples at 48 kHz, so each sample pair below
// takes 8 bytes.
const char kSoundCaps[] = "audio/x-raw, format=(string)S32LE, layout=(string)interleaved, rate=(int)48000, channels=(int)2";

// Builds the bytes the sound sink should receive for samples first up to, but not including, end:
// channel 0 then channel 1 of each sample, each value copied in the machine's byte order as
// makeClip writes it. For frame 1 at 240 field lines that is samples 1601 to 3202, so 1601 pairs
// and 12808 bytes.
std::vector<uint8_t> expectedSound(uint64_t first, uint64_t end) {
    std::vector<uint8_t> bytes;
    for (uint64_t n = first; n < end; ++n)
        for (int c = 0; c < 2; ++c) {
            const int32_t v = sampleValue(n, c);
            const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
            bytes.insert(bytes.end(), b, b + 4);
        }
    return bytes;
}

// Both players, by the file and by the bytes of filesrc.
std::string player(bool demux, const std::string& path) {
    // In either string the last element is the one sinksFor names s, so its video, key and audio
    // pads link the same way whether oxmsrc opens the path itself or oxmdemux parses what filesrc
    // reads.
    return demux ? "filesrc location=" + path + " ! oxmdemux" : "oxmsrc location=" + path;
}

// Parameters are a standard and a player flag (true for oxmdemux), combined in every pairing by
// the instantiation below.
class PlayEveryStandard : public ::testing::TestWithParam<std::tuple<Standard, bool>> {};

TEST_P(PlayEveryStandard, CapsPicturesKeysAndSoundAreTheClipsOwn) {
    const Standard standard = std::get<0>(GetParam());
    const bool demux = std::get<1>(GetParam());
    oxmtest::TempDir dir;
    const std::string path = dir.file("take.oxm");
    ClipSpec spec;
    spec.fieldLines = standard.fieldLines;
    spec.key = spec.sound = true;
    // At 240 field lines, six frames end at sample 9609: 8008 for the first five frames plus 1601
    // for the sixth.
    spec.frames = 6;  // crosses the five-frame cadence
    makeClip(path, spec);

    Pipeline pipeline(sinksFor(player(demux, path), spec));
    const Outcome out = pipeline.play();
    ASSERT_EQ(out.error, "");
    EXPECT_TRUE(out.warnings.empty());
    EXPECT_EQ(out.video.caps, standard.videoCaps);
    EXPECT_EQ(out.key.caps, standard.keyCaps);
    EXPECT_EQ(out.sound.caps, kSoundCaps);
    // Sound comes as one buffer per frame too, each holding exactly that frame's share of the
    // cadence.
    ASSERT_EQ(out.video.buffers.size(), spec.frames);
    ASSERT_EQ(out.key.buffers.size(), spec.frames);
    ASSERT_EQ(out.sound.buffers.size(), spec.frames);
    for (uint32_t f = 0; f < spec.frames; ++f) {
        EXPECT_TRUE(out.video.buffers[f] == wovenPicture(f, spec.fieldLines)) << "picture of frame " << f;
        EXPECT_TRUE(out.key.buffers[f] == wovenKey(f, spec.fieldLines)) << "key of frame " << f;
        // Timestamps are compared to the nanosecond; frameTime rounds down, so the players must
        // round the same way.
        EXPECT_EQ(out.video.pts[f], frameTime(f, spec.fieldLines));
        EXPECT_EQ(out.key.pts[f], frameTime(f, spec.fieldLines));
        // Frame f's sound runs from firstSampleOf(f) to firstSampleOf(f + 1); at 240 field lines
        // frame 4 is samples 6406 to 8008, which is 1602 samples.
        const uint64_t first = firstSampleOf(f, spec.fieldLines);
        // The stamp comes from the first sample's index: sample 6406 gives 6406 × 10^9 / 48000,
        // rounded down to 133458333 ns.
        EXPECT_EQ(out.sound.pts[f], gst_util_uint64_scale(first, GST_SECOND, 48000)) << "sound of frame " << f;
        EXPECT_TRUE(out.sound.buffers[f] == expectedSound(first, firstSampleOf(f + 1, spec.fieldLines)))
            << "sound of frame " << f;
    }
}

// The pictures both play are those `oxm export` writes: the same lines in
// the same places, each frame a planar 4:2:2 picture after a FRAME line.
TEST_P(PlayEveryStandard, PicturesMatchTheToolsExport) {
    const Standard standard = std::get<0>(GetParam());
    oxmtest::TempDir dir;
    const std::string path = dir.file("take.oxm"), y4m = dir.file("take.y4m");
    ClipSpec spec;
    spec.fieldLines = standard.fieldLines;
    // Only pictures are needed here, so the clip has neither key nor sound.
    spec.frames = 2;
    makeClip(path, spec);
    CloseOxmFile(path.c_str());
    // Paths are single-quoted for the shell and the tool's stderr is discarded; any nonzero exit
    // status fails the test before anything is compared.
    const std::string command = std::string(OXM_TOOL_PATH) + " export '" + path + "' -o '" + y4m + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<uint8_t> exported = oxmtest::readWholeFile(y4m);

    Pipeline pipeline(sinksFor(player(std::get<1>(GetParam()), path), spec));
    const Outcome out = pipeline.play();
    ASSERT_EQ(out.video.buffers.size(), spec.frames);
    // plane is the size of the luma plane; at 288 field lines that is 720 × 576 = 414720 bytes.
    const size_t width = 720, lines = 2 * spec.fieldLines, plane = width * lines;
    // Skips the stream header, up to and including its first newline.
    size_t at = std::find(exported.begin(), exported.end(), '\n') - exported.begin() + 1;
    for (uint32_t f = 0; f < spec.frames; ++f) {
        const std::string frameLine = "FRAME\n";
        ASSERT_EQ(std::string(exported.begin() + at, exported.begin() + at + frameLine.size()), frameLine);
        at += frameLine.size();
        // Each frame holds a Y plane followed by Cb and Cr planes of half its size, which makes 2
        // × plane bytes.
        ASSERT_LE(at + 2 * plane, exported.size());
        const uint8_t* y = &exported[at];
        const uint8_t* cb = y + plane;
        const uint8_t* cr = cb + plane / 2;
        const std::vector<uint8_t>& uyvy = out.video.buffers[f];
        size_t mismatches = 0;
        for (size_t row = 0; row < lines; ++row)
            for (size_t pair = 0; pair < width / 2; ++pair) {
                // A UYVY pair is Cb, first luma, Cr, second luma; both pixels share chroma index
                // c, so row 1, pair 0 reads chroma at index 360 and luma at 720 and 721.
                const uint8_t* p = &uyvy[row * width * 2 + pair * 4];
                const size_t c = row * (width / 2) + pair;
                mismatches += p[0] != cb[c];
                mismatches += p[1] != y[row * width + 2 * pair];
                mismatches += p[2] != cr[c];
                mismatches += p[3] != y[row * width + 2 * pair + 1];
            }
        // Mismatches are counted rather than asserted per byte, so a bad frame yields a single
        // line of output.
        EXPECT_EQ(mismatches, 0u) << "frame " << f;
        at += 2 * plane;
    }
}

INSTANTIATE_TEST_SUITE_P(Standards, PlayEveryStandard,
                         ::testing::Combine(::testing::ValuesIn(kStandards), ::testing::Bool()),
                         [](const auto& info) {
                             // Gives names such as 576_src and 486_demux.
                             return std::to_string(std::get<0>(info.param).fieldLines * 2) +
                                    (std::get<1>(info.param) ? "_demux" : "_src");
                         });

class PlayBoth : public ::testing::TestWithParam<bool> {};

TEST_P(PlayBoth, AClipCutShortPlaysToItsLastWholeFrameWithOneWarning) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("cut.oxm");
    ClipSpec spec;
    spec.sound = true;
    spec.frames = 4;
    makeClip(path, spec);
    OxmClipLayout layout{};
    layout.size = sizeof(layout);
    ASSERT_TRUE(GetOxmLayout(path.c_str(), &layout));
    CloseOxmFile(path.c_str());
    // Keeps three whole records and half of the fourth: dataStart plus 3.5 records. The half
    // record must be dropped and reported once, not played and not treated as an error.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(layout.dataStart + 3 * layout.recordBytes + layout.recordBytes / 2)), 0);

    Pipeline pipeline(sinksFor(player(GetParam(), path), spec));
    const Outcome out = pipeline.play();
    EXPECT_EQ(out.error, "");
    ASSERT_EQ(out.video.buffers.size(), 3u);
    // The last whole frame must still be intact.
    EXPECT_TRUE(out.video.buffers[2] == wovenPicture(2, spec.fieldLines));
    EXPECT_EQ(out.sound.buffers.size(), 3u);
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_NE(out.warnings[0].find("cut short"), std::string::npos) << out.warnings[0];
}

TEST_P(PlayBoth, SoundNotYetLaidDownPlaysAsSilenceOnTheCadence) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("pictures-first.oxm");
    ClipSpec spec;
    spec.fieldLines = 240;
    spec.sound = true;
    spec.frames = 3;
    // Pictures alone: every sound chunk keeps a header of 0 bytes.
    {
        ClipSpec pictures = spec;
        // The clip gets a sound stream but only picture fields are written, so nothing is ever
        // stored in it.
        ASSERT_TRUE(BuildOxmClip(path.c_str(), 240, OXMLIB_STREAMS_VIDEO | OXMLIB_STREAMS_AUDIO));
        OxmFile clip(path.c_str());
        for (uint32_t f = 0; f < pictures.frames; ++f) {
            // These are the same 240-line, 1440-byte fields makeClip writes, so the frames still
            // match wovenPicture.
            std::vector<uint8_t> v1 = fieldBytes(f, 0, 240, 1440), v2 = fieldBytes(f, 1, 240, 1440);
            bool d1 = false, d2 = false;
            clip.WriteData(f, v1.data(), &d1, v2.data(), &d2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            ASSERT_TRUE(d1 && d2);
        }
    }
    Pipeline pipeline(sinksFor(player(GetParam(), path), spec));
    const Outcome out = pipeline.play();
    ASSERT_EQ(out.error, "");
    ASSERT_EQ(out.video.buffers.size(), 3u);
    ASSERT_EQ(out.sound.buffers.size(), 3u);
    for (uint32_t f = 0; f < 3; ++f) {
        // Frames 0 to 2 hold 1601, 1601 and 1602 samples, each pair being 8 zero bytes of silence.
        const uint64_t first = firstSampleOf(f, 240), count = firstSampleOf(f + 1, 240) - first;
        EXPECT_EQ(out.sound.buffers[f], std::vector<uint8_t>(count * 8, 0)) << "frame " << f;
        EXPECT_EQ(out.sound.pts[f], gst_util_uint64_scale(first, GST_SECOND, 48000));
    }
}

INSTANTIATE_TEST_SUITE_P(Players, PlayBoth, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "demux" : "src"); });

// The library's own words reach the application.
std::string libraryOpenFailure(const std::string& path) {
    // The constructor reports failure by throwing a C string, after which OxmLib_LastError holds
    // the message; an empty result means the open worked, which the first two callers assert
    // against.
    try {
        OxmFile clip(path.c_str(), OXMLIB_OPEN_READ);
    } catch (const char*) {
        return OxmLib_LastError();
    }
    return "";
}

TEST(OxmSrcFailure, AMissingFileIsAnElementErrorWithTheLibrarysText) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("missing.oxm");
    const std::string expected = libraryOpenFailure(path);
    ASSERT_NE(expected, "");
    Pipeline pipeline("oxmsrc location=" + path + " ! fakesink");
    // runToEnd reads only the bus, and its error is the first error message posted.
    const Outcome out = pipeline.runToEnd();
    EXPECT_EQ(out.error, expected);
    // The message must name the file it failed on.
    EXPECT_NE(out.error.find("missing.oxm"), std::string::npos);
    // Neither the library's read-only open above nor oxmsrc may create the missing file.
    EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) << "the read-only open made a file";
}

TEST(OxmSrcFailure, AFileThatIsNoClipIsAnElementErrorWithTheLibrarysText) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("noise.oxm");
    std::vector<uint8_t> noise(4096);
    // A fixed 4096-byte filler, the same on every run.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 131 + 7);
    oxmtest::writeWholeFile(path, noise);
    const std::string expected = libraryOpenFailure(path);
    ASSERT_NE(expected, "");
    Pipeline pipeline("oxmsrc location=" + path + " ! fakesink");
    EXPECT_EQ(pipeline.runToEnd().error, expected);
}

TEST(OxmSrcFailure, AnUnreadableFileIsAnElementErrorWithTheLibrarysText) {
    // Permission bits do not stop root, so the failure could not happen.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    oxmtest::TempDir dir;
    const std::string path = dir.file("locked.oxm");
    ClipSpec spec;
    spec.frames = 1;
    makeClip(path, spec);
    CloseOxmFile(path.c_str());
    // Clears every permission bit so the owner's open fails.
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    const std::string expected = libraryOpenFailure(path);
    Pipeline pipeline("oxmsrc location=" + path + " ! fakesink");
    EXPECT_EQ(pipeline.runToEnd().error, expected);
    // Restores read and write for the owner once the run is over.
    chmod(path.c_str(), 0600);
}

TEST(OxmSrcQueries, DurationAndPositionInTimeAndFrames) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("q.oxm");
    ClipSpec spec;
    spec.fieldLines = 240;
    spec.sound = true;
    spec.frames = 7;
    makeClip(path, spec);
    Pipeline pipeline(sinksFor("oxmsrc location=" + path, spec));
    // The queries are answered from a prerolled, paused pipeline.
    ASSERT_TRUE(pipeline.preroll());
    gint64 value = -1;
    EXPECT_TRUE(gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &value));
    // Seven frames at 240 field lines last 7007 × 10^9 / 30000, rounded down to 233566666 ns.
    EXPECT_EQ(value, static_cast<gint64>(frameTime(7, 240)));
    // byName and gst_element_get_static_pad each return a new reference, which is released at the
    // end.
    GstElement* src = pipeline.byName("s");
    GstPad* video = gst_element_get_static_pad(src, "video");
    GstPad* audio = gst_element_get_static_pad(src, "audio");
    EXPECT_TRUE(gst_pad_query_duration(video, GST_FORMAT_DEFAULT, &value));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(gst_pad_query_duration(audio, GST_FORMAT_DEFAULT, &value));
    // On the audio pad the default format counts samples: 8008 + 1601 + 1601 = 11210 for seven
    // frames.
    EXPECT_EQ(value, static_cast<gint64>(firstSampleOf(7, 240)));
    gint64 frames = -1;
    // frameTime(5) is 166833333 ns after rounding down, and it must still convert back to frame 5.
    EXPECT_TRUE(gst_pad_query_convert(video, GST_FORMAT_TIME, static_cast<gint64>(frameTime(5, 240)), GST_FORMAT_DEFAULT, &frames));
    EXPECT_EQ(frames, 5);
    EXPECT_TRUE(gst_pad_query_position(video, GST_FORMAT_DEFAULT, &value));
    // Nothing has played yet, so only a non-negative position is required.
    EXPECT_GE(value, 0);
    gst_object_unref(video);
    gst_object_unref(audio);
    gst_object_unref(src);
}

TEST(OxmSrcUri, AFileUriNamesTheClip) {
    oxmtest::TempDir dir;
    // The space and '#' must be escaped in a URI, so the round trip below tests that escaping.
    const std::string path = dir.file("by uri #1.oxm");
    initGst();
    GstElement* src = gst_element_factory_make("oxmsrc", nullptr);
    ASSERT_NE(src, nullptr);
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    GError* error = nullptr;
    EXPECT_TRUE(gst_uri_handler_set_uri(GST_URI_HANDLER(src), uri, &error)) << (error ? error->message : "");
    gchar* location = nullptr;
    g_object_get(src, "location", &location, nullptr);
    // The location property holds the plain path, not the URI.
    EXPECT_STREQ(location, path.c_str());
    gchar* back = gst_uri_handler_get_uri(GST_URI_HANDLER(src));
    EXPECT_STREQ(back, uri);
    // Only file URIs are accepted; an http URI is refused.
    EXPECT_FALSE(gst_uri_handler_set_uri(GST_URI_HANDLER(src), "http://example.invalid/a.oxm", nullptr));
    g_free(back);
    g_free(location);
    g_free(uri);
    gst_object_unref(src);
}

}  // namespace
