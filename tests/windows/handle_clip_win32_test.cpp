// Clips through Win32 handles and the DLL's boundary: a caller's HANDLE is
// used and never closed, errors raised inside OxmLib2.dll are caught in the
// program, and the type probe answers for drive roots, folders and devices.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

// Grants both read and write sharing, so other opens of the same path are not refused while this
// handle is held. On failure the result is INVALID_HANDLE_VALUE, which the caller checks.
HANDLE openReadWrite(const std::string& path, DWORD disposition) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// GetHandleInformation fails on a handle that is closed or not valid in this process, so a nonzero
// result means the handle is still open.
bool handleIsOpen(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != 0;
}

TEST(Win32Handles, ACallersHandleBuildsOpensAndCarriesFramesAndStaysOpen) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("handle.oxm");
    const HANDLE handle = openReadWrite(path, CREATE_ALWAYS);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // Building through the handle must leave the handle open. The file must be 512 bytes
    // afterwards, which is no room for any frame data yet.
    ASSERT_TRUE(BuildOxmFile(handle, 720, 486, true, false, true));
    EXPECT_TRUE(handleIsOpen(handle));
    EXPECT_EQ(oxmtest::fileSizeOf(path), 512u);

    // The two fill patterns differ, so if field and sound bytes were swapped or shifted, the
    // comparisons after reading back would fail.
    std::vector<uint8_t> field(350208), audio(13312);
    for (size_t i = 0; i < field.size(); ++i) field[i] = static_cast<uint8_t>(i * 13);
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<uint8_t>(i * 5 + 1);
    oxmtest::putSoundHeader(audio.data(), 1602);  // frame 2 of a new clip's cadence
    {
        // The clip lives only in this block, so its destructor has run before the checks on the
        // handle below.
        OxmFile clip(handle);
        uint32_t width = 0, lines = 0;
        clip.GetRAWVideoDataResolution(width, lines);
        EXPECT_EQ(width, 720u);
        // A 486-line frame is reported as 243 lines, which is half, one field.
        EXPECT_EQ(lines, 243u);
        // There is one flag per data slot, in the order WriteData and ReadData take them. The two
        // slots given nullptr must report not done.
        bool done[5] = {};
        // The clip holds no frames before this call, yet GetNoFrames reports 3 below. Writing
        // frame 2 therefore grows the clip to frames 0 through 2.
        clip.WriteData(2, field.data(), &done[0], field.data(), &done[1], nullptr, &done[2], nullptr, &done[3],
                       audio.data(), &done[4]);
        EXPECT_TRUE(done[0] && done[1] && done[4]);
        EXPECT_FALSE(done[2] || done[3]) << "the clip has no key";
        std::vector<uint8_t> back(field.size()), backAudio(audio.size());
        clip.ReadData(2, back.data(), &done[0], nullptr, &done[1], nullptr, &done[2], nullptr, &done[3],
                      backAudio.data(), &done[4]);
        EXPECT_TRUE(done[0] && done[4]);
        EXPECT_EQ(back, field);
        EXPECT_EQ(backAudio, audio);
        EXPECT_EQ(clip.GetNoFrames(), 3u);
        // After the cut, the file must be smaller than 512 + 3 × (2 × 350208 + 13312) = 2141696
        // bytes, the size three full frames would take.
        EXPECT_TRUE(clip.CutOxm(1));
    }
    // The clip is gone; the caller's handle is still open and usable.
    ASSERT_TRUE(handleIsOpen(handle));
    LARGE_INTEGER size;
    // The size seen through the handle must match the size seen by path, so the handle still
    // refers to the file and sees the cut.
    ASSERT_TRUE(GetFileSizeEx(handle, &size));
    EXPECT_EQ(static_cast<uint64_t>(size.QuadPart), oxmtest::fileSizeOf(path));
    EXPECT_LT(static_cast<uint64_t>(size.QuadPart), 512u + 3u * (2u * 350208u + 13312u));
    CloseHandle(handle);
}

// Each lambda throws inside the DLL. messageRaisedBy hands back the text, so the comparisons show
// that the error crossed into the program intact.
TEST(Win32Handles, ErrorsRaisedInTheDllAreCaughtInTheProgram) {
    oxmtest::TempDir dir;
    EXPECT_EQ(oxmtest::messageRaisedBy([] { OxmFile clip(static_cast<OxmHandle>(INVALID_HANDLE_VALUE)); }),
              "Could not open the file.");
    EXPECT_EQ(oxmtest::messageRaisedBy([] { OxmFile clip(OXM_NO_HANDLE); }), "Could not open the file.");
    // The folder does not exist, so opening by this path must fail.
    const std::string missing = dir.file("no-such-folder\\clip.oxm");
    EXPECT_FALSE(oxmtest::messageRaisedBy([&] { OxmFile clip(missing.c_str()); }).empty());
    // The Build calls report failure by returning false, not by throwing.
    EXPECT_FALSE(BuildOxmFile(OXM_NO_HANDLE, 720, 486, true, false, true));
    EXPECT_FALSE(BuildOxmFile(missing.c_str(), 720, 486, true, false, true));
    // A flat call's failure text carries the system's reason, as Windows words it.
    EXPECT_EQ(ReadOxmNumberOfFrames(missing.c_str()), 0u);
    // The text must name the failed call and hold no newline, so it prints as one line.
    const std::string why = OxmLib_LastError();
    EXPECT_NE(why.find("ReadOxmNumberOfFrames"), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
}

TEST(Win32Probe, DriveRootsFoldersAndDevicesAreNoClips) {
    oxmtest::TempDir dir;
    oxmtest::ClipLayout layout;
    layout.descriptors = {oxmtest::videoField(243), oxmtest::audioStream()};
    const std::string clip = dir.file("probe.oxm");
    oxmtest::writeClip(clip, layout, 1);
    const std::string shortClip = dir.file("short.oxm");
    // A nine-byte file is too short to be a clip, whatever it starts with.
    oxmtest::writeWholeFile(shortClip, {'F', 'M', 'T', 'R', 1, 0, 0, 0, 0});
    const std::string jfif = dir.file("picture.bin");
    // These bytes are a JPEG start of image followed by a JFIF segment. They are probed as a
    // still.
    oxmtest::writeWholeFile(jfif, {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0});

    EXPECT_EQ(IsOxm(clip.c_str()), OXMLIB_TYPE_CLIP);
    EXPECT_EQ(IsOxm(shortClip.c_str()), OXMLIB_TYPE_NONE);
    EXPECT_EQ(IsOxm(jfif.c_str()), OXMLIB_TYPE_STILL);
    // Drive roots, a drive letter that may not exist, a folder, the NUL device, a missing file and
    // a null path must all probe as no clip, never as an error.
    EXPECT_EQ(IsOxm("C:\\"), OXMLIB_TYPE_NONE);
    EXPECT_EQ(IsOxm("Z:\\"), OXMLIB_TYPE_NONE);
    EXPECT_EQ(IsOxm(dir.path().c_str()), OXMLIB_TYPE_NONE);
    EXPECT_EQ(IsOxm("NUL"), OXMLIB_TYPE_NONE);
    EXPECT_EQ(IsOxm(dir.file("missing.oxm").c_str()), OXMLIB_TYPE_NONE);
    EXPECT_EQ(IsOxm(nullptr), OXMLIB_TYPE_NONE);
}

TEST(Win32Pool, BuffersArePageAlignedCommittedMemory) {
    // 100000 bytes spans 25 pages of 4096. The last byte is written, so the whole request must be
    // committed and writable.
    void* buffer = OxmLib_Malloc(100000);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 4096, 0u);
    MEMORY_BASIC_INFORMATION info;
    ASSERT_NE(VirtualQuery(buffer, &info, sizeof info), 0u);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_READWRITE));
    static_cast<uint8_t*>(buffer)[99999] = 1;
    OxmLib_Free(buffer);
}

}  // namespace
