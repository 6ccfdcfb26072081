// OxmLib_LastError through the exported interface: each failing call leaves
// a text that names the call, the file and why; the text belongs to the
// thread, starts empty and outlives later successes.
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;

class LastError : public ::testing::Test {
protected:
    // clip has two 240-line video fields and audio over 2 frames; silent has a key field only, in
    // 1 frame; text is a plain file that is not a clip.
    void SetUp() override {
        ClipLayout layout;
        layout.descriptors = {videoField(240), videoField(240), audioStream()};
        writeClip(clip, layout, 2);
        ClipLayout keyOnly;
        keyOnly.descriptors = {keyField(240)};
        writeClip(silent, keyOnly, 1);
        const std::string notes = "Notes for the take, longer than any clip header.";
        writeWholeFile(text, std::vector<uint8_t>(notes.begin(), notes.end()));
    }
    void TearDown() override {
        // Flat calls may leave these names in the library's cache. Closing a name that is not open
        // only fails, and that result is not checked.
        for (const std::string* name : {&clip, &silent, &text}) CloseOxmFile(name->c_str());
    }
    TempDir dir;
    std::string clip = dir.file("take.oxm");
    std::string silent = dir.file("silent.oxm");
    std::string text = dir.file("notes.oxm");
    // Its folder does not exist, so no call can create the file.
    std::string missing = dir.file("no-such-folder/take.oxm");
};

// The const char* the constructor throws is swallowed, so the case checks only the recorded text.
void openByName(const std::string& name) {
    try {
        OxmFile file(name.c_str());
    } catch (const char*) {
    }
}

TEST_F(LastError, EachFailingCallSaysWhichCallWhichFileAndWhy) {
    std::vector<uint8_t> field(kVideo240);
    int16_t samples[20] = {};
    int32_t wide[20] = {};
    struct Case {
        const char* name;
        // The two constructor cases return true regardless, because their failure shows only as a
        // thrown message.
        std::function<bool()> fails;  // true when the call reported its failure
        std::vector<std::string> parts;
    } cases[] = {
        {"a clip in a folder that is not there", [&] { openByName(missing); return true; },
         {"OxmFile: " + missing + ": could not open the file: No such file or directory"}},
        {"a file that is no clip", [&] { openByName(text); return true; },
         {"OxmFile: " + text + ": not a readable clip: ", "no clip header"}},
        {"a flat call on a missing file", [&] { return !ReadOxmFile(missing.c_str(), 0, field.data(), nullptr, nullptr, nullptr, nullptr, false); },
         {"ReadOxmFile: " + missing + ": could not open the file: No such file or directory"}},
        {"a flat call on a file that is neither clip nor still",
         [&] { return ReadOxmNumberOfFrames(text.c_str()) == 0; },
         {"ReadOxmNumberOfFrames: " + text + ": "}},
        {"a frame beyond the end", [&] { return !ReadOxmFile(clip.c_str(), 9, field.data(), nullptr, nullptr, nullptr, nullptr, false); },
         {"ReadOxmFile: " + clip + ": frame 9, video field 1: the file ends 0 bytes into these 345600"}},
        {"a role the clip lacks", [&] { return !WriteOxmFile(clip.c_str(), 0, nullptr, nullptr, field.data(), nullptr, nullptr, false); },
         {"WriteOxmFile: " + clip + ": frame 0, key field 1: the clip has no such stream"}},
        {"sound into a clip without audio", [&] { return !WriteOxmAudio_32(silent.c_str(), 0, 10, wide); },
         {"WriteOxmAudio_32: " + silent + ": the clip has no audio"}},
        {"no buffer for the samples", [&] { return !WriteOxmAudio_16(clip.c_str(), 0, 10, nullptr); },
         {"WriteOxmAudio_16: " + clip + ": no buffer given for 10 samples"}},
        {"samples far past the clip's end", [&] { return !ReadOxmAudio_16(clip.c_str(), 100000, 10, samples); },
         {"ReadOxmAudio_16: " + clip + ": frame "}},
        {"closing a clip that is not open", [&] { return !CloseOxmFile(text.c_str()); },
         {"CloseOxmFile: " + text + ": no clip of this name is open"}},
        {"building a clip of another size", [&] { return !BuildOxmFile(dir.file("new.oxm").c_str(), 640, 480, true, false, false); },
         {"BuildOxmFile: " + dir.file("new.oxm") + ": 640 x 480 is no picture size"}},
        {"no file name", [&] { return !CutOxmFile(nullptr, 1); }, {"CutOxmFile: no file name given"}},
        {"a pool request of nothing", [&] { return OxmLib_Malloc(0) == nullptr; }, {"OxmLib_Malloc: "}},
    };
    // Each case runs between two successful calls. The first call makes sure a success does not
    // set the text; comparing the text after the second shows that a success does not clear it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A success in between must not clear the text, and must not be what it says.
        ASSERT_EQ(ReadOxmNumberOfFrames(clip.c_str()), 2u);
        EXPECT_TRUE(c.fails());
        const std::string said = OxmLib_LastError();
        for (const std::string& part : c.parts) EXPECT_NE(said.find(part), std::string::npos) << said;
        ASSERT_EQ(ReadOxmNumberOfFrames(clip.c_str()), 2u);
        EXPECT_EQ(said, OxmLib_LastError()) << "a success changed the text";
    }
}

// Errors raised as messages are recorded too, and the messages stay as they are.
TEST_F(LastError, RaisedMessagesAreRecordedAndUnchanged) {
    // silent has no audio, so both audio calls below must fail and record a text.
    OxmFile file(silent.c_str());
    uint32_t frame = 0, inFrame = 0, offset = 0;
    // The thrown message must keep its exact wording, while the recorded text adds the call, the
    // file and the reason.
    EXPECT_EQ(messageRaisedBy([&] { file.ComputeFrameNumber(5, frame, inFrame, offset); }),
              "Error finding sample number !");
    EXPECT_NE(std::string(OxmLib_LastError()).find("OxmFile::ComputeFrameNumber: " + silent + ": the clip has no audio"),
              std::string::npos)
        << OxmLib_LastError();
    uint32_t bytes = 0;
    EXPECT_EQ(messageRaisedBy([&] { file.GetRAWMaxAudioSampleSize(bytes); }), "No valud audio types in the stream.");
    EXPECT_NE(std::string(OxmLib_LastError()).find("GetRAWMaxAudioSampleSize"), std::string::npos);
    // Even with audio, a negative sample number fails and records why.
    OxmFile withAudio(clip.c_str());
    EXPECT_EQ(messageRaisedBy([&] { withAudio.ComputeFrameNumber(-1, frame, inFrame, offset); }),
              "Error finding sample number !");
    EXPECT_NE(std::string(OxmLib_LastError()).find("sample -1: sample numbers start at 0"), std::string::npos)
        << OxmLib_LastError();
}

TEST_F(LastError, TheTextBelongsToTheThreadAndStartsEmpty) {
    // A failure on this thread leaves a non-empty text to compare against later.
    EXPECT_EQ(ReadOxmNumberOfFrames(text.c_str()), 0u);
    const std::string mine = OxmLib_LastError();
    ASSERT_FALSE(mine.empty());
    // seenFirst starts as "unset", so an empty value shows that the thread read an empty text, not
    // that it never ran.
    std::string seenFirst = "unset", seenAfter;
    std::thread other([&] {
        seenFirst = OxmLib_LastError();
        // A failure on the other thread records only that thread's text.
        CloseOxmFile(missing.c_str());
        seenAfter = OxmLib_LastError();
    });
    other.join();
    EXPECT_EQ(seenFirst, "");
    EXPECT_NE(seenAfter.find("CloseOxmFile"), std::string::npos);
    // The main thread still sees its own earlier text.
    EXPECT_EQ(mine, OxmLib_LastError()) << "another thread's failure showed here";
}

}  // namespace
