// Frame records beyond 4 GiB through OxmLib2.dll. The clip's record
// positions reach the file seam as 64-bit offsets, which the 32-bit build
// carries in 32-bit halves (OVERLAPPED, SetFilePointerEx); a lost high half
// puts the bytes 4 GiB too low. The file is sparse, and everything the DLL
// wrote is checked again with the system's own positioned reads.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "sparse_file_win32.h"
#include "temp_dir.h"

namespace {

using oxmtest::kAudio525;
using oxmtest::kVideo243;

// Two video fields of 243 lines and sound: 713728 bytes a record after the
// 512 bytes of header. Record 6017 starts below 4 GiB and ends above it (its
// second field crosses the line); record 7000 lies wholly beyond.
constexpr uint32_t kAcross = 6017;
constexpr uint32_t kBeyond = 7000;
constexpr uint64_t kFourGiB = uint64_t(1) << 32;

oxmtest::ClipLayout twoFieldsAndSound() {
    oxmtest::ClipLayout layout;
    layout.descriptors = {oxmtest::videoField(243), oxmtest::videoField(243), oxmtest::audioStream()};
    return layout;
}

uint64_t recordStart(const oxmtest::ClipLayout& layout, uint32_t frame) {
    return layout.dataStart + uint64_t(frame) * layout.recordSize();
}

std::vector<uint8_t> chunk(uint32_t frame, size_t descriptor, uint32_t bytes) {
    std::vector<uint8_t> out(bytes);
    for (uint32_t i = 0; i < bytes; ++i) out[i] = oxmtest::pictureByte(frame, descriptor, i);
    return out;
}

// The clip's header, written byte by byte into a new file that is made
// sparse first, so that no system fills the gap before the far records.
// INVALID_HANDLE_VALUE on failure, with `whyNot` saying so where the disk
// keeps no gaps.
HANDLE createSparseClip(const std::string& path, const oxmtest::ClipLayout& layout, std::string* whyNot) {
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return handle;
    const std::vector<uint8_t> header = oxmtest::headerBlock(layout);
    DWORD written = 0;
    if (!oxmtest::makeSparse(handle, path, whyNot) ||
        !WriteFile(handle, header.data(), static_cast<DWORD>(header.size()), &written, nullptr) ||
        written != header.size()) {
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// What the file holds at `offset`, read with the system's positioned read.
std::vector<uint8_t> bytesAt(HANDLE handle, uint64_t offset, uint32_t count) {
    std::vector<uint8_t> out(count);
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(handle, out.data(), count, &got, &at)) got = 0;
    out.resize(got);
    return out;
}

uint64_t sizeOf(HANDLE handle) {
    LARGE_INTEGER size;
    return GetFileSizeEx(handle, &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
}

struct Record {
    std::vector<uint8_t> field1, field2, sound;
    explicit Record(uint32_t frame)
        : field1(chunk(frame, 0, kVideo243)), field2(chunk(frame, 1, kVideo243)), sound(chunk(frame, 2, kAudio525)) {
        // A sound chunk carries its frame's count of a new clip's cadence.
        static constexpr uint32_t kCadence[5] = {1601, 1601, 1602, 1602, 1602};
        oxmtest::putSoundHeader(sound.data(), kCadence[frame % 5]);
    }
};

TEST(Win32FarRecords, RecordsAcrossAndBeyondFourGibibytesLandWhereTheLayoutPutsThem) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("far.oxm");
    const oxmtest::ClipLayout layout = twoFieldsAndSound();
    ASSERT_LT(recordStart(layout, kAcross) + kVideo243, kFourGiB);
    ASSERT_GT(recordStart(layout, kAcross) + 2 * kVideo243, kFourGiB);
    std::string whyNot;
    const HANDLE handle = createSparseClip(path, layout, &whyNot);
    if (handle == INVALID_HANDLE_VALUE && !whyNot.empty()) GTEST_SKIP() << whyNot;
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);

    const Record across(kAcross), beyond(kBeyond);
    {
        OxmFile clip(handle);
        ASSERT_EQ(clip.GetNoFrames(), 0u);
        for (const uint32_t frame : {kAcross, kBeyond}) {
            const Record& r = frame == kAcross ? across : beyond;
            bool done[3] = {};
            clip.WriteData(frame, r.field1.data(), &done[0], r.field2.data(), &done[1], nullptr, nullptr, nullptr,
                           nullptr, r.sound.data(), &done[2]);
            EXPECT_TRUE(done[0] && done[1] && done[2]) << "frame " << frame;
        }
        EXPECT_EQ(clip.GetNoFrames(), kBeyond + 1);
        Record back(0);
        bool done[3] = {};
        clip.ReadData(kAcross, back.field1.data(), &done[0], back.field2.data(), &done[1], nullptr, nullptr, nullptr,
                      nullptr, back.sound.data(), &done[2]);
        EXPECT_TRUE(done[0] && done[1] && done[2]);
        EXPECT_EQ(back.field1, across.field1);
        EXPECT_EQ(back.field2, across.field2);
        EXPECT_EQ(back.sound, across.sound);
    }

    EXPECT_EQ(sizeOf(handle), recordStart(layout, kBeyond + 1));
    const uint64_t at = recordStart(layout, kAcross);
    EXPECT_EQ(bytesAt(handle, at, kVideo243), across.field1);
    EXPECT_EQ(bytesAt(handle, at + kVideo243, kVideo243), across.field2);
    EXPECT_EQ(bytesAt(handle, at + 2 * kVideo243, kAudio525), across.sound);
    const uint64_t beyondAt = recordStart(layout, kBeyond);
    EXPECT_EQ(bytesAt(handle, beyondAt + kVideo243, kVideo243), beyond.field2);
    EXPECT_EQ(bytesAt(handle, beyondAt + 2 * kVideo243, kAudio525), beyond.sound);
    // Nothing landed 4 GiB lower, where a lost high half would have put it.
    EXPECT_EQ(bytesAt(handle, beyondAt - kFourGiB, 4096), std::vector<uint8_t>(4096, 0));
    EXPECT_LT(oxmtest::allocatedBytes(handle, path), oxmtest::kFewRangesBytes) << "only the written records";
    CloseHandle(handle);
}

TEST(Win32FarRecords, TheFlatFunctionsReadAndCutBeyondFourGibibytes) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("farFlat.oxm");
    const oxmtest::ClipLayout layout = twoFieldsAndSound();
    std::string whyNot;
    const HANDLE handle = createSparseClip(path, layout, &whyNot);
    if (handle == INVALID_HANDLE_VALUE && !whyNot.empty()) GTEST_SKIP() << whyNot;
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);

    const Record beyond(kBeyond);
    ASSERT_TRUE(WriteOxmFile(path.c_str(), kBeyond, beyond.field1.data(), beyond.field2.data(), nullptr, nullptr,
                             beyond.sound.data(), false));
    Record back(0);
    EXPECT_TRUE(ReadOxmFile(path.c_str(), kBeyond, back.field1.data(), back.field2.data(), nullptr, nullptr,
                            back.sound.data(), false));
    EXPECT_EQ(back.field1, beyond.field1);
    EXPECT_EQ(back.field2, beyond.field2);
    EXPECT_EQ(back.sound, beyond.sound);
    // Cut to end in the record that crosses 4 GiB: the new size needs both halves.
    ASSERT_TRUE(CutOxmFile(path.c_str(), kAcross + 1));
    EXPECT_TRUE(CloseOxmFile(path.c_str()));
    EXPECT_EQ(oxmtest::fileSizeOf(path), recordStart(layout, kAcross + 1));
    EXPECT_EQ(ReadOxmNumberOfFrames(path.c_str()), kAcross + 1);
    EXPECT_TRUE(CloseOxmFile(path.c_str()));
}

}  // namespace
