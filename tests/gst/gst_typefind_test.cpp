// The type finder knows a clip by its bytes and leaves stills and noise to
// others; decodebin then plays the clip through oxmdemux.
#include <OxmFile.h>
#include <gst/app/gstappsink.h>
#include <gst/base/gsttypefindhelper.h>
#include <gtest/gtest.h>

#include "gst_test_support.h"
#include "temp_dir.h"

using namespace oxmgsttest;

namespace {

// Runs every registered type finder over the bytes in memory, with no element as the source. It
// returns the media type name of the first structure of the caps the helper picks, or "" when no
// finder matched. initGst comes first so that the plugin's finder is registered.
std::string typeOf(const std::vector<uint8_t>& bytes) {
    initGst();
    GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
    GstCaps* caps = gst_type_find_helper_for_data(nullptr, bytes.data(), bytes.size(), &probability);
    if (!caps) return "";
    const std::string name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    gst_caps_unref(caps);
    return name;
}

// Makes one 64 by 48 JPEG picture from a one-buffer pipeline. The sink is named v so play()
// collects it as the video stream. If no buffer arrived, the EXPECT records the failure and an
// empty vector is returned.
std::vector<uint8_t> jpegStill() {
    Pipeline pipeline("videotestsrc num-buffers=1 ! video/x-raw,width=64,height=48 ! jpegenc ! appsink name=v sync=false");
    const Outcome out = pipeline.play();
    EXPECT_EQ(out.video.buffers.size(), 1u);
    return out.video.buffers.empty() ? std::vector<uint8_t>() : out.video.buffers[0];
}

TEST(TypeFind, AClipIsKnownByItsBytes) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("no-extension");
    ClipSpec spec;
    spec.frames = 1;
    // The file has no extension, so only its bytes can lead the finder to the clip type.
    makeClip(path, spec);
    CloseOxmFile(path.c_str());
    std::vector<uint8_t> bytes = oxmtest::readWholeFile(path);
    // Only a fixed 4096-byte head is probed: a longer clip is cut, and a shorter one is padded
    // with zeros.
    bytes.resize(4096);
    EXPECT_EQ(typeOf(bytes), "application/x-oxm");
}

TEST(TypeFind, AStillAndNoiseAreNotClips) {
    const std::vector<uint8_t> jpeg = jpegStill();
    ASSERT_FALSE(jpeg.empty());
    // The library itself takes these bytes for a still, and the type finder must leave them to the
    // JPEG finder.
    ASSERT_EQ(OxmProbeBytes(jpeg.data(), jpeg.size(), nullptr), OXMLIB_TYPE_STILL);
    EXPECT_EQ(typeOf(jpeg), "image/jpeg");
    std::vector<uint8_t> noise(4096);
    uint32_t state = 12345;
    // A linear congruential sequence with a fixed seed, so the noise is the same on every run.
    // Each byte is the top eight bits of the next state.
    for (auto& b : noise) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    EXPECT_NE(typeOf(noise), "application/x-oxm");
}

TEST(TypeFind, DecodebinPlaysAClipThroughTheDemuxer) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("take.bin");
    ClipSpec spec;
    spec.fieldLines = 243;
    spec.frames = 3;
    makeClip(path, spec);
    CloseOxmFile(path.c_str());
    // uridecodebin takes a URI, not a path, and the ".bin" name gives no hint of the type. The
    // clip must therefore reach oxmdemux by its bytes alone.
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    Pipeline pipeline(std::string("uridecodebin uri=") + uri + " ! queue ! appsink name=v sync=false");
    g_free(uri);
    const Outcome out = pipeline.play();
    ASSERT_EQ(out.error, "");
    ASSERT_EQ(out.video.buffers.size(), 3u);
    // Each decoded frame must equal the picture woven independently from the 243-line fields.
    for (uint32_t f = 0; f < 3; ++f) EXPECT_TRUE(out.video.buffers[f] == wovenPicture(f, 243)) << "frame " << f;
}

}  // namespace
