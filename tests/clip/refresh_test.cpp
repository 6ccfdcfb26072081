// A clip that another writer grows: a refresh sees its new frames, its
// samples and the cadence its new headers give; a file that is no longer
// the clip is refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../still/bmp_writer.h"
#include "OxmFile.h"
#include "clip_fixture.h"
#include "frame_buffers_fixture.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;

// Two objects share one path. The writer appends frames 2 to 5 after the reader has opened it, and
// only a refresh makes the reader count and read those frames.
TEST(Refresh, SeesFramesAnotherObjectWrote) {
    TempDir dir;
    const std::string path = dir.file("take.oxm");
    ASSERT_TRUE(BuildOxmClip(path.c_str(), 576, OXMLIB_STREAMS_VIDEO | OXMLIB_STREAMS_AUDIO));
    OxmFile writer(path.c_str());
    // The picture holds 576 lines of 1440 bytes. The sample buffer holds 1920 samples of 8 bytes
    // each, one frame's sound.
    std::vector<uint8_t> picture(1440 * 576), samples(8 * 1920);
    OxmFrameBuffers b = wovenFrame(picture.data(), 1440);
    withSound(b, samples.data(), samples.size(), 1920);
    for (uint32_t f = 0; f < 2; ++f) ASSERT_TRUE(OxmFile_WriteFrame(writer, f, &b)) << OxmLib_LastError();

    OxmFile reader(path.c_str(), OXMLIB_OPEN_READ);
    ASSERT_EQ(reader.GetNoFrames(), 2u);
    for (uint32_t f = 2; f < 6; ++f) {
        // Each frame's first picture byte is stamped with its frame number, so reading frame 5
        // back shows which write it came from.
        picture[0] = static_cast<uint8_t>(f);
        ASSERT_TRUE(OxmFile_WriteFrame(writer, f, &b)) << OxmLib_LastError();
    }
    EXPECT_EQ(reader.GetNoFrames(), 2u) << "the count is cached until asked again";
    ASSERT_TRUE(OxmFile_Refresh(reader)) << OxmLib_LastError();
    EXPECT_EQ(reader.GetNoFrames(), 6u);
    // Six frames at 1920 samples each give 6 × 1920 = 11520.
    EXPECT_EQ(reader.GetNoSamples(), 6u * 1920);
    OxmClipFormat format{};
    format.size = sizeof format;
    ASSERT_TRUE(OxmFile_GetFormat(reader, &format));
    EXPECT_EQ(format.frames, 6u);
    std::vector<uint8_t> again(1440 * 576);
    OxmFrameBuffers r = wovenFrame(again.data(), 1440);
    ASSERT_TRUE(OxmFile_ReadFrame(reader, 5, &r)) << OxmLib_LastError();
    // Frame 5 was written with picture[0] = 5, so a stale or misplaced read would show another
    // number.
    EXPECT_EQ(again[0], 5u);
}

// The clip opened with one frame shares out the cadence it could not read;
// once the other four frames are there, their headers give it.
TEST(Refresh, TakesTheCadenceFromTheHeadersThatCameSinceTheOpen) {
    TempDir dir;
    const std::string path = dir.file("take.oxm"), grown = dir.file("grown.oxm");
    ClipLayout fixture;
    fixture.descriptors = {videoField(240), videoField(240), audioStream()};
    // The five per-frame counts sum to 8008, the total checked after the refresh.
    const std::vector<uint32_t> cadence = {1602, 1601, 1602, 1601, 1602};
    // The clip on the path holds only frame 0. The grown copy holds all five frames with the same
    // cadence.
    writeClip(path, fixture, 1, cadence);
    writeClip(grown, fixture, 5, cadence);

    OxmFile reader(path.c_str(), OXMLIB_OPEN_READ);
    // Before the refresh, frames 2 and 3 get 1601 and 1602, the reverse of what the grown file's
    // headers hold. After it, each frame takes its header's count.
    ASSERT_EQ(reader.GetNoSamples(2), 1601u);
    ASSERT_EQ(reader.GetNoSamples(3), 1602u);
    // Another process appends four records: the file becomes the grown one.
    writeWholeFile(path, readWholeFile(grown));
    ASSERT_TRUE(OxmFile_Refresh(reader)) << OxmLib_LastError();
    for (uint32_t f = 0; f < 5; ++f) EXPECT_EQ(reader.GetNoSamples(f), cadence[f]) << f;
    EXPECT_EQ(reader.GetNoSamples(), 8008u);
    uint64_t first = 0;
    ASSERT_TRUE(OxmFile_FirstSampleOfFrame(reader, 4, &first));
    // Frame 4's first sample follows frames 0 to 3: 1602 + 1601 + 1602 + 1601 = 6406.
    EXPECT_EQ(first, 1602u + 1601u + 1602u + 1601u);
}

// The by-name calls answer from what they read earlier, so the count stays at 2 after the file
// grows, until RefreshOxmFile reads it again.
TEST(Refresh, ByNameSeesWhatTheCachedClipDidNot) {
    TempDir dir;
    const std::string path = dir.file("take.oxm"), grown = dir.file("grown.oxm");
    ClipLayout fixture;
    fixture.descriptors = {videoField(288), videoField(288)};
    writeClip(path, fixture, 2);
    writeClip(grown, fixture, 4);
    ASSERT_EQ(ReadOxmNumberOfFrames(path.c_str()), 2u);
    writeWholeFile(path, readWholeFile(grown));
    // The count is still 2, though the file on disk now holds four frames.
    EXPECT_EQ(ReadOxmNumberOfFrames(path.c_str()), 2u);
    ASSERT_TRUE(RefreshOxmFile(path.c_str())) << OxmLib_LastError();
    EXPECT_EQ(ReadOxmNumberOfFrames(path.c_str()), 4u);
    CloseOxmFile(path.c_str());
}

TEST(Refresh, RefusesAStillAndAFileThatIsNoLongerTheClip) {
    TempDir dir;
    const std::string still = dir.file("still.bmp");
    stilltest::BmpFields bmp;
    bmp.width = 2;
    bmp.height = 2;
    // The bitmap has two lines of six bytes, one filled with 1s and one with 2s.
    bmp.pixels = stilltest::paddedLines({std::vector<uint8_t>(6, 1), std::vector<uint8_t>(6, 2)});
    writeWholeFile(still, stilltest::bmpFile(bmp));
    // A bitmap is not a clip, so a refresh by its name fails with an argument error.
    EXPECT_FALSE(RefreshOxmFile(still.c_str()));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT) << OxmLib_LastError();
    CloseOxmFile(still.c_str());

    const std::string path = dir.file("take.oxm");
    ClipLayout fixture;
    fixture.descriptors = {videoField(288), videoField(288)};
    writeClip(path, fixture, 2);
    OxmFile reader(path.c_str(), OXMLIB_OPEN_READ);

    // Another clip written over it: other streams, not the clip it was.
    ClipLayout other;
    // The clip written over the path has three streams and three frames, where the opened clip had
    // two of each.
    other.descriptors = {videoField(240), videoField(240), audioStream()};
    writeClip(dir.file("other.oxm"), other, 3);
    writeWholeFile(path, readWholeFile(dir.file("other.oxm")));
    // The file no longer matches the streams the reader opened, so the refresh is reported as
    // damage rather than taken.
    EXPECT_FALSE(OxmFile_Refresh(reader));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_DAMAGED) << OxmLib_LastError();
    EXPECT_EQ(reader.GetNoFrames(), 2u) << "a refused refresh keeps the counts";

    // An empty file must also be refused. Any error code other than none is accepted here.
    writeWholeFile(path, {});
    EXPECT_FALSE(OxmFile_Refresh(reader));
    EXPECT_NE(OxmLib_LastErrorCode(), OXMLIB_ERROR_NONE);
}

}  // namespace
