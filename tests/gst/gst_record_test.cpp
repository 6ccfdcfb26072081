// oxmsink records what it is given byte for byte: a played clip recorded
// again is the same clip (pictures, keys, 32-bit sound; 16-bit sound in the
// upper halves); a missing picture becomes black with silence and one
// warning; sound that ends early is padded to the last frame.
#include <cstring>

#include <OxmFile.h>
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include "gst_test_support.h"
#include "temp_dir.h"

using namespace oxmgsttest;

namespace {

// The four field buffers of one frame as the library reads them: picture fields v1 and v2, then
// key fields k1 and k2.
struct Fields {
    std::vector<uint8_t> v1, v2, k1, k2;
};

// Buffer sizes come from the clip's layout, streams 0 to 3 in that order. In a clip whose key
// streams have a chunk size of 0, the key buffers stay empty and null is passed for them. Only the
// two picture fields must report done.
Fields fieldsOf(OxmFile& clip, uint32_t frame) {
    OxmClipLayout layout{};
    layout.size = sizeof(layout);
    EXPECT_TRUE(OxmFile_GetLayout(clip, &layout));
    Fields f;
    // Chunk sizes are whole chunks, so any padding bytes are compared as well.
    f.v1.resize(layout.streams[0].chunkBytes);
    f.v2.resize(layout.streams[1].chunkBytes);
    f.k1.resize(layout.streams[2].chunkBytes);
    f.k2.resize(layout.streams[3].chunkBytes);
    bool done[4] = {};
    clip.ReadData(frame, f.v1.data(), &done[0], f.v2.data(), &done[1], f.k1.empty() ? nullptr : f.k1.data(), &done[2],
                  f.k2.empty() ? nullptr : f.k2.data(), &done[3], nullptr, nullptr);
    EXPECT_TRUE(done[0] && done[1]) << "frame " << frame;
    return f;
}

class RecordAgain : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RecordAgain, APlayedClipRecordsAsTheSameClip) {
    oxmtest::TempDir dir;
    const std::string source = dir.file("source.oxm"), copy = dir.file("copy.oxm");
    ClipSpec spec;
    spec.fieldLines = GetParam();
    spec.key = spec.sound = true;
    spec.frames = 6;
    makeClip(source, spec);

    // Every limit is 0, so no queue fills up and blocks its branch.
    const std::string q = " ! queue max-size-buffers=0 max-size-bytes=0 max-size-time=0 ! ";
    {
        // oxmsrc, named s, feeds oxmsink, named k, pad by pad: video, key and audio each go
        // through their own queue.
        Pipeline pipeline("oxmsrc location=" + source + " name=s oxmsink name=k location=" + copy + " s.video" + q +
                          "k.video s.key" + q + "k.key s.audio" + q + "k.audio");
        // The enclosing block ends the pipeline, and with it the sink's work on the copy, before
        // the copy is opened for reading.
        const Outcome out = pipeline.runToEnd();
        ASSERT_EQ(out.error, "");
        EXPECT_TRUE(out.warnings.empty());
    }

    OxmFile a(source.c_str(), OXMLIB_OPEN_READ), b(copy.c_str(), OXMLIB_OPEN_READ);
    ASSERT_EQ(b.GetNoFrames(), spec.frames);
    // The key must be recorded as well.
    ASSERT_TRUE(b.HasAlphaChannel());
    for (uint32_t f = 0; f < spec.frames; ++f) {
        const Fields fa = fieldsOf(a, f), fb = fieldsOf(b, f);
        EXPECT_TRUE(fa.v1 == fb.v1 && fa.v2 == fb.v2) << "pictures of frame " << f;
        EXPECT_TRUE(fa.k1 == fb.k1 && fa.k2 == fb.k2) << "keys of frame " << f;
    }
    const uint64_t samples = a.GetNoSamples();
    ASSERT_EQ(b.GetNoSamples(), samples);
    // Eight bytes per sample pair at 32 bits and two channels.
    std::vector<uint8_t> sa(samples * 8), sb(samples * 8);
    ASSERT_TRUE(a.ReadAudioSamples_32(0, static_cast<uint32_t>(samples), sa.data()));
    ASSERT_TRUE(b.ReadAudioSamples_32(0, static_cast<uint32_t>(samples), sb.data()));
    EXPECT_TRUE(sa == sb) << "32-bit sound";
}

INSTANTIATE_TEST_SUITE_P(Standards, RecordAgain, ::testing::Values(288u, 240u, 243u),
                         [](const auto& info) { return std::to_string(info.param * 2); });

GstBuffer* bufferOf(const std::vector<uint8_t>& bytes, GstClockTime pts, GstClockTime duration) {
    // The bytes are copied into a new buffer; gst_app_src_push_buffer takes ownership of it.
    GstBuffer* buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DURATION(buffer) = duration;
    return buffer;
}

// A recorder fed by appsrc elements vs (pictures) and as (sound).
std::string recorder(const std::string& path, uint32_t fieldLines, const char* soundFormat) {
    // Any other field-line count gets the 480-line caps at 30000/1001.
    const bool is625 = fieldLines == 288;
    // The picture appsrc links to oxmsink's default pad through "!", and the sound appsrc links to
    // its audio pad k.audio.
    return std::string("appsrc name=vs format=time caps=\"video/x-raw,format=UYVY,width=720,height=") +
           (is625 ? "576" : "480") + ",interlace-mode=interleaved,field-order=top-field-first,pixel-aspect-ratio=" +
           (is625 ? "12/11" : "10/11") + ",colorimetry=bt601,framerate=" + (is625 ? "25/1" : "30000/1001") +
           "\" ! oxmsink name=k location=" + path + " appsrc name=as format=time caps=\"audio/x-raw,format=" +
           soundFormat + ",layout=interleaved,rate=48000,channels=2\" ! k.audio";
}

TEST(OxmSinkSound, SixteenBitSoundIsKeptInTheUpperHalves) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("narrow.oxm");
    Pipeline pipeline(recorder(path, 240, "S16LE"));
    GstElement* video = pipeline.byName("vs");
    GstElement* sound = pipeline.byName("as");
    for (uint32_t f = 0; f < 2; ++f)
        gst_app_src_push_buffer(GST_APP_SRC(video), bufferOf(wovenPicture(f, 240), frameTime(f, 240), frameTime(1, 240)));
    // The pictures end before any sound is pushed.
    gst_app_src_end_of_stream(GST_APP_SRC(video));
    const size_t count = 3202;  // the cadence's first two frames
    // At S16LE with two channels each sample pair takes 4 bytes.
    std::vector<uint8_t> narrow(count * 4);
    for (size_t i = 0; i < narrow.size(); ++i) narrow[i] = static_cast<uint8_t>(i * 37 + i / 251);
    // Two buffers, the second stamped where the first ends.
    gst_app_src_push_buffer(GST_APP_SRC(sound), bufferOf(std::vector<uint8_t>(narrow.begin(), narrow.begin() + 1000 * 4), 0,
                                                         gst_util_uint64_scale(1000, GST_SECOND, 48000)));
    // The second buffer starts at sample 1000, which is 20833333 ns, and has no duration.
    gst_app_src_push_buffer(GST_APP_SRC(sound), bufferOf(std::vector<uint8_t>(narrow.begin() + 1000 * 4, narrow.end()),
                                                         gst_util_uint64_scale(1000, GST_SECOND, 48000), GST_CLOCK_TIME_NONE));
    gst_app_src_end_of_stream(GST_APP_SRC(sound));
    // The pipeline keeps its own references, so the ones returned by byName can be released now.
    gst_object_unref(video);
    gst_object_unref(sound);
    const Outcome out = pipeline.runToEnd();
    ASSERT_EQ(out.error, "");
    EXPECT_TRUE(out.warnings.empty());

    OxmFile clip(path.c_str(), OXMLIB_OPEN_READ);
    ASSERT_EQ(clip.GetNoSamples(), count);
    std::vector<uint8_t> back(count * 4), wide(count * 8);
    // A 16-bit read must return exactly the bytes given.
    ASSERT_TRUE(clip.ReadAudioSamples_16(0, count, back.data()));
    EXPECT_TRUE(back == narrow);
    ASSERT_TRUE(clip.ReadAudioSamples_32(0, count, wide.data()));
    // The lower two bytes of each little-endian 32-bit value are zero, so the 16-bit value sits in
    // the upper half.
    for (size_t i = 0; i < wide.size(); i += 4)
        ASSERT_TRUE(wide[i] == 0 && wide[i + 1] == 0) << "the lower half of value " << i / 4;
}

TEST(OxmSinkGaps, AMissingPictureIsBlackWithSilenceAndSaidOnceAndSoundIsPaddedToTheLastFrame) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("gaps.oxm");
    Pipeline pipeline(recorder(path, 288, "S32LE"));
    GstElement* video = pipeline.byName("vs");
    GstElement* sound = pipeline.byName("as");
    // One frame lasts 40 ms at 25/1.
    const GstClockTime frame = GST_SECOND / 25;
    // Pictures for frames 0, 1, 3 and 5 (2 and 4 missing); sound for 2.5 frames.
    for (uint32_t f : {0u, 1u, 3u, 5u})
        gst_app_src_push_buffer(GST_APP_SRC(video), bufferOf(wovenPicture(f, 288), f * frame, frame));
    gst_app_src_end_of_stream(GST_APP_SRC(video));
    // 4800 samples are 2.5 frames at 1920 samples per frame.
    std::vector<uint8_t> samples(4800 * 8);
    for (size_t n = 0; n < 4800; ++n)
        for (int c = 0; c < 2; ++c) {
            const int32_t v = sampleValue(n, c);
            std::memcpy(&samples[n * 8 + c * 4], &v, 4);
        }
    gst_app_src_push_buffer(GST_APP_SRC(sound), bufferOf(samples, 0, 4800 * GST_SECOND / 48000));
    gst_app_src_end_of_stream(GST_APP_SRC(sound));
    gst_object_unref(video);
    gst_object_unref(sound);

    const Outcome out = pipeline.runToEnd();
    ASSERT_EQ(out.error, "");
    // Two gaps give exactly one warning in total.
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_NE(out.warnings[0].find("gap"), std::string::npos) << out.warnings[0];

    OxmFile clip(path.c_str(), OXMLIB_OPEN_READ);
    // The clip has six frames because the last picture given is frame 5.
    ASSERT_EQ(clip.GetNoFrames(), 6u);
    for (uint32_t f = 0; f < 6; ++f) {
        const Fields fields = fieldsOf(clip, f);
        if (f == 2 || f == 4) {
            // UYVY black: every even byte of the field is chroma 0x80 and every odd byte is luma
            // 0x10.
            for (size_t i = 0; i < 288u * 1440; i += 2)
                ASSERT_TRUE(fields.v1[i] == 0x80 && fields.v1[i + 1] == 0x10) << "black in frame " << f;
        } else {
            std::vector<uint8_t> expected1 = fieldBytes(f, 0, 288, 1440);
            // Only the 288 × 1440 bytes of field data are compared.
            EXPECT_TRUE(std::equal(expected1.begin(), expected1.begin() + 288 * 1440, fields.v1.begin())) << "frame " << f;
        }
    }
    // Six frames at 1920 samples each make 11520 samples.
    ASSERT_EQ(clip.GetNoSamples(), 6u * 1920);
    std::vector<uint8_t> recorded(6 * 1920 * 8);
    ASSERT_TRUE(clip.ReadAudioSamples_32(0, 6 * 1920, recorded.data()));
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), recorded.begin()));
    // Everything after the first 38400 bytes must be zero.
    EXPECT_TRUE(std::all_of(recorded.begin() + samples.size(), recorded.end(), [](uint8_t b) { return b == 0; }))
        << "sound after its end is silence up to the last frame";
}

TEST(OxmSinkRefusal, AnExistingFileIsNeverReplaced) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("kept.oxm");
    oxmtest::writeWholeFile(path, std::vector<uint8_t>(100, 0x5A));
    // videotestsrc supplies two 576-line frames, enough to make the sink open its file.
    Pipeline pipeline("videotestsrc num-buffers=2 ! video/x-raw,format=UYVY,width=720,height=576,framerate=25/1,"
                      "interlace-mode=interleaved,field-order=top-field-first,pixel-aspect-ratio=12/11,"
                      "colorimetry=bt601 ! oxmsink location=" + path);
    const Outcome out = pipeline.runToEnd();
    EXPECT_NE(out.error, "");
    // The old contents must survive byte for byte.
    EXPECT_EQ(oxmtest::readWholeFile(path), std::vector<uint8_t>(100, 0x5A));
}

}  // namespace
