// The class and the system's code of each failing path, through the public
// calls: what a caller branches on instead of reading texts. Disk full comes
// from the seam's fault injection (a write the disk takes only part of).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "fault_control.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;

// Each test starts with a good clip of two frames and a set of names that each fail in their own
// way. The names are a header with zero streams, a 345601-byte chunk (one byte past 675 sectors of
// 512), a version 2 header, 64 bytes of 'n', a folder, a FIFO, and a name that is never created.
class FailureCodes : public ::testing::Test {
protected:
    void SetUp() override {
        ClipLayout layout;
        layout.descriptors = {videoField(240), videoField(240), audioStream()};
        writeClip(clip, layout, 2);
        ClipLayout damaged = layout;
        damaged.streamCount = 0;
        writeClip(noStreams, damaged, 1);
        ClipLayout odd;
        odd.descriptors = {videoField(240)};
        odd.descriptors[0].chunkSize = 345601;
        writeClip(partialSector, odd, 1);
        ClipLayout later = layout;
        later.version = 2;
        writeClip(version2, later, 1);
        writeWholeFile(notes, std::vector<uint8_t>(64, 'n'));
        std::filesystem::create_directory(folder);
        // The FIFO case needs a real FIFO on disk, so a failed mkfifo stops the test here instead
        // of letting it check the wrong failure.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    }
    // Disarms any fault a case left armed, then passes every name to CloseOxmFile, including names
    // that never opened as clips.
    void TearDown() override {
        oxm::platform::disarmFaults();
        for (const std::string* name : {&clip, &noStreams, &partialSector, &version2, &notes, &folder, &fifo, &missing}) {
            CloseOxmFile(name->c_str());
        }
    }

    // Members are initialised in declaration order, so dir must stay above the names that call
    // dir.file.
    TempDir dir;
    std::string clip = dir.file("take.oxm");
    std::string noStreams = dir.file("no-streams.oxm");
    std::string partialSector = dir.file("partial.oxm");
    std::string version2 = dir.file("version2.oxm");
    std::string notes = dir.file("notes.oxm");
    std::string folder = dir.file("folder.oxm");
    std::string fifo = dir.file("fifo.oxm");
    // This name is never created; the first test ends by checking that no failed open created it
    // either.
    std::string missing = dir.file("typo.oxm");
};

// The class reports failure only by throwing a const char*; this turns that into false, so cases
// through the class and cases by name share one shape. Any other exception type escapes and fails
// the test.
bool opens(const std::string& name) {
    try {
        OxmFile file(name.c_str());
        return true;
    } catch (const char*) {
        return false;
    }
}

TEST_F(FailureCodes, EachFailingPathSaysItsClassAndTheSystemsCode) {
    std::vector<uint8_t> field(kVideo240);
    std::vector<uint8_t> audio(kAudio525);
    // Twenty zeroed values, used both by the read past the end and by the 10-sample write under a
    // full disk.
    int32_t samples[2 * 10] = {};
    const std::vector<uint8_t> notesBytes = readWholeFile(notes);
    const std::vector<uint8_t> clipBytes = readWholeFile(clip);
    OxmClipLayout layout{};
    // The size field is set to the struct's own size before any OxmParseLayout call is given the
    // struct.
    layout.size = sizeof layout;
    uint32_t chunkSamples = 0, chunkStart = 0;
    struct Case {
        const char* name;
        std::function<bool()> call;  // the call's success
        // Together with systemError and says, this is what the case must leave behind: the class,
        // the system's code (0 where the library gives none) and a piece of the message text.
        OXMLIB_ERROR code;
        int32_t systemError;
        const char* says;
    } cases[] = {
        {"a missing file, by the class", [&] { return opens(missing); }, OXMLIB_ERROR_NOT_FOUND, ENOENT,
         "No such file or directory"},
        {"a missing file, by name", [&] { return ReadOxmNumberOfFrames(missing.c_str()) != 0; },
         OXMLIB_ERROR_NOT_FOUND, ENOENT, "No such file or directory"},
        {"a missing folder", [&] { return opens(dir.file("gone/take.oxm")); }, OXMLIB_ERROR_NOT_FOUND, ENOENT,
         "No such file or directory"},
        {"a folder, by the class", [&] { return opens(folder); }, OXMLIB_ERROR_NOT_A_CLIP, EISDIR, ""},
        {"a folder, by name", [&] { return GetOxmResolution(folder.c_str(), nullptr, nullptr); },
         OXMLIB_ERROR_NOT_A_CLIP, 0, "not a regular file"},
        {"a FIFO, by name", [&] { return ReadOxmNumberOfFrames(fifo.c_str()) != 0; }, OXMLIB_ERROR_NOT_A_CLIP, 0,
         "not a regular file"},
        {"a FIFO, by the class", [&] { return opens(fifo); }, OXMLIB_ERROR_NOT_A_CLIP, 0, "not a regular file"},
        {"a file of another kind", [&] { return opens(notes); }, OXMLIB_ERROR_NOT_A_CLIP, 0, "no clip header"},
        {"a header with no streams", [&] { return ReadOxmNumberOfFrames(noStreams.c_str()) != 0; },
         OXMLIB_ERROR_DAMAGED, 0, "a clip header with no streams"},
        {"a chunk of part of a sector", [&] { return opens(partialSector); }, OXMLIB_ERROR_DAMAGED, 0,
         "not whole 512-byte sectors"},
        {"a later version", [&] { return opens(version2); }, OXMLIB_ERROR_UNSUPPORTED, 0, "version 2"},
        {"a frame past the end",
         [&] { return ReadOxmFile(clip.c_str(), 7, field.data(), nullptr, nullptr, nullptr, nullptr, false); },
         OXMLIB_ERROR_END, 0, "frame 7, video field 1: the file ends 0 bytes into these 345600"},
        {"samples past the end", [&] { return ReadOxmAudio_32(clip.c_str(), 3300, 10, samples); }, OXMLIB_ERROR_END,
         0, "the file ends"},
        {"no buffer for samples", [&] { return WriteOxmAudio_32(clip.c_str(), 0, 10, nullptr); },
         OXMLIB_ERROR_ARGUMENT, 0, "no buffer given for 10 samples"},
        {"no layout", [&] { return GetOxmLayout(clip.c_str(), nullptr); }, OXMLIB_ERROR_ARGUMENT, 0,
         "no layout given"},
        {"no format", [&] { return GetOxmFormat(clip.c_str(), nullptr); }, OXMLIB_ERROR_ARGUMENT, 0,
         "no format given"},
        {"the first sample past the end",
         [&] {
             // The clip has frames 0 and 1, so asking for the first sample of frame 3 goes past
             // the end.
             OxmFile file(clip.c_str());
             uint64_t sample = 0;
             return OxmFile_FirstSampleOfFrame(file, 3, &sample);
         },
         OXMLIB_ERROR_END, 0, "frame 3 is past the clip's 2 frames"},
        {"bytes of no clip", [&] { return OxmParseLayout(notesBytes.data(), notesBytes.size(), &layout); },
         OXMLIB_ERROR_NOT_A_CLIP, 0, "no clip header"},
        {"too few bytes of a clip", [&] { return OxmParseLayout(clipBytes.data(), 8, &layout); }, OXMLIB_ERROR_END, 0,
         "fewer than a clip header"},
        {"a sound chunk of another tag",
         [&] { return OxmParseAudioChunk(notesBytes.data(), notesBytes.size(), &chunkSamples, &chunkStart); },
         OXMLIB_ERROR_DAMAGED, 0, "without its AS48 tag"},
        {"a woven picture's stride too short",
         [&] {
             OxmFrameBuffers b{};
             b.size = sizeof b;
             b.picture = field.data();
             // A 720-pixel UYVY row takes 1440 bytes, so a stride of 720 is too short, as the
             // expected message says.
             b.pictureStride = 720;
             return ReadOxmFrame(clip.c_str(), 0, &b);
         },
         OXMLIB_ERROR_ARGUMENT, 0, "a picture stride of 720 bytes, fewer than a row's 1440"},
        {"a cut of a clip open for reading only",
         [&] {
             // The clip is opened for reading only, so the cut must be refused as access, not as a
             // size.
             OxmFile file(clip.c_str(), OXMLIB_OPEN_READ);
             return file.CutOxm(1);
         },
         OXMLIB_ERROR_ACCESS, 0, "the clip is open for reading only"},
        {"a missing file, opened for reading", [&] {
             // Same as opens(), but in reading mode: a missing name must not be created, and the
             // failure is still NOT_FOUND.
             try {
                 OxmFile file(missing.c_str(), OXMLIB_OPEN_READ);
                 return true;
             } catch (const char*) {
                 return false;
             }
         }, OXMLIB_ERROR_NOT_FOUND, ENOENT, "No such file"},
        {"a refresh of a header with no streams", [&] { return RefreshOxmFile(noStreams.c_str()); },
         OXMLIB_ERROR_DAMAGED, 0, "no streams"},
        {"the disk full under sound",
         [&] {
             // Armed at the first write with a short count of 0, the write takes no bytes. The
             // library must report that as a full disk with ENOSPC.
             oxm::platform::armFault(oxm::platform::FaultPoint::Write, 0, 0);
             return WriteOxmAudio_32(clip.c_str(), 0, 10, samples);
         },
         OXMLIB_ERROR_NO_SPACE, ENOSPC, "No space left on device"},
        {"a failing device",
         [&] {
             // The first read fails outright, and the library must pass the device error on as IO
             // with EIO.
             oxm::platform::armFault(oxm::platform::FaultPoint::Read, 0);
             return ReadOxmFile(clip.c_str(), 0, field.data(), nullptr, nullptr, nullptr, nullptr, false);
         },
         OXMLIB_ERROR_IO, EIO, "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A success in between leaves the codes alone.
        ASSERT_EQ(ReadOxmNumberOfFrames(clip.c_str()), 2u);
        EXPECT_FALSE(c.call());
        // Disarms at once, so a fault the call never reached cannot hit the checks below or the
        // next case.
        oxm::platform::disarmFaults();
        EXPECT_EQ(OxmLib_LastErrorCode(), c.code) << OxmLib_LastError();
        EXPECT_EQ(OxmLib_LastSystemError(), c.systemError) << OxmLib_LastError();
        EXPECT_NE(std::string(OxmLib_LastError()).find(c.says), std::string::npos) << OxmLib_LastError();
        // A second success must leave the case's code in place, and it also shows the failed call
        // did not damage the clip.
        ASSERT_EQ(ReadOxmNumberOfFrames(clip.c_str()), 2u);
        EXPECT_EQ(OxmLib_LastErrorCode(), c.code) << "a success changed the code";
    }
    // No case created the name, not even the opens in reading mode or the default mode.
    EXPECT_FALSE(std::filesystem::exists(missing)) << "a failed open left a file behind";
}

// The probe answers "neither" for a missing name and for a FIFO alike; the
// failure it leaves tells them apart.
TEST_F(FailureCodes, TheProbeSaysWhyANameIsNeitherClipNorStill) {
    // IsOxm gives no failure value of its own, so the last error code is the only way to tell a
    // missing name from a FIFO.
    EXPECT_EQ(IsOxm(missing.c_str()), OXMLIB_TYPE_NONE);
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_NOT_FOUND) << OxmLib_LastError();
    EXPECT_EQ(OxmLib_LastSystemError(), ENOENT);
    EXPECT_EQ(IsOxm(fifo.c_str()), OXMLIB_TYPE_NONE);
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_NOT_A_CLIP) << OxmLib_LastError();
    EXPECT_EQ(OxmLib_LastSystemError(), 0);
    // A null name is an argument error, told apart from both kinds of name above.
    EXPECT_EQ(IsOxm(nullptr), OXMLIB_TYPE_NONE);
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT) << OxmLib_LastError();
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A clip opened on a descriptor for reading only: writes are refused as
// such, not as a broken descriptor.
TEST_F(FailureCodes, AClipOpenForReadingOnlySaysSo) {
    const int fd = ::open(clip.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        // The inner scope ends the OxmFile before the descriptor is closed below.
        OxmFile file(fd);
        std::vector<uint8_t> field(kVideo240, 1);
        // done starts true, so the check shows that the write itself set it to false.
        bool done = true;
        file.WriteData(0, field.data(), &done, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_FALSE(done);
        EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ACCESS) << OxmLib_LastError();
        // EBADF is what the system gives for a write through a descriptor opened for reading only.
        EXPECT_EQ(OxmLib_LastSystemError(), EBADF);
        EXPECT_NE(std::string(OxmLib_LastError()).find("the clip is open for reading only"), std::string::npos)
            << OxmLib_LastError();
        const int32_t samples[4] = {1, 2, 3, 4};
        // The audio path must be refused the same way as the frame write.
        EXPECT_FALSE(file.WriteAudioSamples_32(0, 2, reinterpret_cast<const unsigned char*>(samples)));
        EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ACCESS) << OxmLib_LastError();
        // The system answers a cut through such a descriptor with EINVAL,
        // which would read as a bad size.
        EXPECT_FALSE(file.CutOxm(1));
        EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ACCESS) << OxmLib_LastError();
        EXPECT_EQ(OxmLib_LastSystemError(), EBADF);
        EXPECT_NE(std::string(OxmLib_LastError()).find("the clip is open for reading only"), std::string::npos)
            << OxmLib_LastError();
    }
    ::close(fd);
}

}  // namespace
