// A clip opened for reading only never changes its file: every write call
// fails as such and leaves the bytes and the modification time as they
// were. And no open of a missing name touches its folder.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "frame_buffers_fixture.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;
namespace fs = std::filesystem;

// A time long past, so that any change to a file or folder shows.
const fs::file_time_type kLongAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 5);

// A write attempt, named for SCOPED_TRACE, returning whether the call reported success.
struct WriteCall {
    const char* name;
    std::function<bool(OxmFile&)> call;  // its success
};

std::vector<WriteCall> everyWrite() {
    // Static, so the returned lambdas, which capture at most a frame number, can use these buffers
    // after everyWrite returns.
    static std::vector<uint8_t> field(kVideo288, 7), key(kKey288, 8), audio = audioChunk(kAudio625, 1920, 0);
    static std::vector<uint8_t> picture(1440 * 576, 9), samples(8 * 1920, 1);
    const auto writeData = [](uint32_t frame) {
        return [frame](OxmFile& clip) {
            // Every flag starts true. A refused WriteData must clear all five, since any flag left
            // true counts as success.
            bool done[5] = {true, true, true, true, true};
            clip.WriteData(frame, field.data(), &done[0], field.data(), &done[1], key.data(), &done[2], key.data(),
                           &done[3], audio.data(), &done[4]);
            return done[0] || done[1] || done[2] || done[3] || done[4];
        };
    };
    // Covers writes both inside and past the 2-frame clip (frame 9, and sample 9000 beyond its
    // 3840 samples), both cuts, a whole-frame write and a copy.
    return {
        {"WriteData in the clip", writeData(0)},
        {"WriteData past its end", writeData(9)},
        {"WriteAudioSamples_32", [](OxmFile& c) { return c.WriteAudioSamples_32(10, 100, samples.data()); }},
        {"WriteAudioSamples_16 past the end", [](OxmFile& c) { return c.WriteAudioSamples_16(9000, 100, samples.data()); }},
        {"CutOxm", [](OxmFile& c) { return c.CutOxm(1); }},
        {"CutOxm to nothing", [](OxmFile& c) { return c.CutOxm(0); }},
        {"OxmFile_WriteFrame",
         [](OxmFile& c) {
             OxmFrameBuffers b = wovenFrame(picture.data(), 1440);
             withSound(b, samples.data(), samples.size(), 1920);
             return OxmFile_WriteFrame(c, 1, &b);
         }},
        {"a copy's WriteData",
         [writeData](OxmFile& c) {
             // A copy of a read-only clip must refuse writes just as the original does.
             OxmFile copy(c);
             return writeData(1)(copy);
         }},
    };
}

TEST(ReadOnlyOpen, NoWriteCallChangesTheFile) {
    TempDir dir;
    const std::string path = dir.file("take.oxm");
    ClipLayout fixture;
    fixture.descriptors = {videoField(288), videoField(288), keyField(288), keyField(288), audioStream(kAudio625)};
    writeClip(path, fixture, 2, {1920});
    // Pushing the modification time five years back means any write, even one that leaves the same
    // bytes, shows up as a changed time.
    fs::last_write_time(path, kLongAgo);
    const std::vector<uint8_t> before = readWholeFile(path);

    OxmFile clip(path.c_str(), OXMLIB_OPEN_READ);
    for (const WriteCall& w : everyWrite()) {
        SCOPED_TRACE(w.name);
        EXPECT_FALSE(w.call(clip));
        EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ACCESS) << OxmLib_LastError();
        EXPECT_NE(std::string(OxmLib_LastError()).find("open for reading only"), std::string::npos)
            << OxmLib_LastError();
        EXPECT_EQ(fs::last_write_time(path), kLongAgo);
        ASSERT_EQ(readWholeFile(path), before);
    }
    // Nor did the refused writes raise the frame count; reading works.
    EXPECT_EQ(clip.GetNoFrames(), 2u);
    std::vector<uint8_t> picture(1440 * 576);
    OxmFrameBuffers b = wovenFrame(picture.data(), 1440);
    EXPECT_TRUE(OxmFile_ReadFrame(clip, 1, &b)) << OxmLib_LastError();
    EXPECT_EQ(fs::last_write_time(path), kLongAgo);
}

TEST(ReadOnlyOpen, TakesAFileTheProcessMayNotWriteAndReadsItAsTheOtherOpen) {
    TempDir dir;
    const std::string path = dir.file("take.oxm");
    ClipLayout fixture;
    fixture.descriptors = {videoField(243), videoField(243), audioStream()};
    writeClip(path, fixture, 3);
    // Mode 0444 takes away write permission. Both the read-only open and the default open must
    // then open the file and agree on the frame and sample counts.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    OxmFile readOnly(path.c_str(), OXMLIB_OPEN_READ);
    OxmFile either(path.c_str());
    EXPECT_EQ(readOnly.GetNoFrames(), 3u);
    EXPECT_EQ(readOnly.GetNoSamples(), either.GetNoSamples());
    std::vector<uint8_t> a(kVideo243), b(kVideo243);
    bool doneA = false, doneB = false;
    // Reads only frame 2's second field. Every other part gets null buffer and flag.
    readOnly.ReadData(2, nullptr, nullptr, a.data(), &doneA, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    either.ReadData(2, nullptr, nullptr, b.data(), &doneB, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(doneA);
    EXPECT_TRUE(doneB);
    EXPECT_EQ(a, b);
}

// A missing name, in a folder that may not be written: each open says it is
// not there, and the folder sees no file come and go.
TEST(MissingName, IsNotFoundAndTheFolderIsNeverTouched) {
    TempDir dir;
    const std::string folder = dir.file("locked");
    fs::create_directory(folder);
    const std::string missing = folder + "/take.oxm";
    // 0555 lets nothing be created or removed in the folder. Its time is set back so that a file
    // coming and going would show.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    fs::last_write_time(folder, kLongAgo);

    // Both explicit modes and the default constructor raise the same message with NOT_FOUND.
    // ReadOxmNumberOfFrames reports 0 frames.
    for (OXMLIB_OPEN mode : {OXMLIB_OPEN_READ_WRITE, OXMLIB_OPEN_READ}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(messageRaisedBy([&] { OxmFile clip(missing.c_str(), mode); }), "Could not open the file.");
        EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_NOT_FOUND) << OxmLib_LastError();
    }
    EXPECT_EQ(messageRaisedBy([&] { OxmFile clip(missing.c_str()); }), "Could not open the file.");
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_NOT_FOUND) << OxmLib_LastError();
    EXPECT_EQ(ReadOxmNumberOfFrames(missing.c_str()), 0u);
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_NOT_FOUND) << OxmLib_LastError();

    EXPECT_EQ(fs::last_write_time(folder), kLongAgo) << "a file came and went in the folder";
    EXPECT_FALSE(fs::exists(missing));
    ::chmod(folder.c_str(), 0755);
}

}  // namespace
