// The Win32 file seam against the system's own answers: dispositions,
// share modes, positioned transfers beyond 4 GiB, sizes, refusals, the
// system's reasons and the event each thread waits on.
#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "chunk_batch.h"
#include "file_io.h"
#include "file_probe.h"
#include "sparse_file_win32.h"
#include "temp_dir.h"
#include "thread_event_win32.h"

namespace {

using namespace oxm::platform;

// Most opens in these tests ask for reading and writing and share both with other handles.
constexpr uint32_t kReadWrite = kGenericRead | kGenericWrite;
constexpr uint32_t kShareBoth = kShareRead | kShareWrite;

// created, when given, reports whether the open made the file.
File openRw(const std::string& path, Disposition disposition, bool* created = nullptr,
            uint32_t share = kShareBoth, uint32_t flags = kAttributeNormal) {
    return openFile(path.c_str(), kReadWrite, share, disposition, flags, created);
}

// Byte i is seed + 7i modulo 256, so seed 3 gives 3, 10, 17, and so on. Different seeds give
// different contents at the same offset.
std::vector<uint8_t> pattern(size_t bytes, uint8_t seed) {
    std::vector<uint8_t> out(bytes);
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(seed + i * 7);
    return out;
}

// Opens an existing file with `disposition`: not made anew, `size` bytes long.
void expectOpens(const std::string& path, Disposition disposition, uint64_t size) {
    // created starts true and found starts at size + 1, so a call that leaves them unwritten fails
    // the checks.
    bool created = true;
    File file = openRw(path, disposition, &created);
    ASSERT_TRUE(file.isOpen());
    EXPECT_FALSE(created);
    uint64_t found = size + 1;
    ASSERT_TRUE(fileSize(file.get(), &found));
    EXPECT_EQ(found, size);
}

class Win32Seam : public ::testing::Test {
protected:
    oxmtest::TempDir dir;
};

TEST_F(Win32Seam, DispositionsCreateKeepOrEmptyAndSayWhetherTheyMadeTheFile) {
    const std::string path = dir.file("d.bin");
    bool created = true;
    // Opening a missing file fails with the system's ERROR_FILE_NOT_FOUND, and created is set
    // false even though the open failed.
    EXPECT_FALSE(openRw(path, Disposition::OpenExisting, &created).isOpen());
    EXPECT_EQ(lastSystemError(), static_cast<SystemError>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(created);

    {
        // The block closes this handle before the files are reopened below.
        File made = openRw(path, Disposition::OpenAlways, &created);
        ASSERT_TRUE(made.isOpen());
        EXPECT_TRUE(created);
        const auto bytes = pattern(100, 1);
        uint32_t done = 0;
        ASSERT_TRUE(writeAt(made.get(), 0, bytes.data(), 100, &done));
        EXPECT_EQ(done, 100u);
    }
    // OpenAlways keeps the existing 100 bytes, CreateAlways empties the file, and neither reports
    // a new file.
    expectOpens(path, Disposition::OpenAlways, 100);   // kept
    expectOpens(path, Disposition::CreateAlways, 0);   // emptied
}

TEST_F(Win32Seam, ShareModesAreTheSystemsOwn) {
    const std::string path = dir.file("s.bin");
    // A handle that shares nothing makes every further open fail with a sharing violation until
    // reset closes it.
    File alone = openRw(path, Disposition::OpenAlways, nullptr, kShareNone);
    ASSERT_TRUE(alone.isOpen());
    EXPECT_FALSE(openRw(path, Disposition::OpenExisting).isOpen());
    EXPECT_EQ(lastSystemError(), static_cast<SystemError>(ERROR_SHARING_VIOLATION));
    alone.reset();

    File shared = openRw(path, Disposition::OpenExisting);
    ASSERT_TRUE(shared.isOpen());
    // Two read-write handles that share both modes open side by side.
    EXPECT_TRUE(openRw(path, Disposition::OpenExisting).isOpen());
    // A reader that shares reading only cannot open beside a writer.
    EXPECT_FALSE(openFile(path.c_str(), kGenericRead, kShareRead, Disposition::OpenExisting, kAttributeNormal)
                     .isOpen());
}

TEST_F(Win32Seam, TransfersUseTheirOwnPositionsAlsoBeyondFourGibibytes) {
    const std::string path = dir.file("farOut.bin");
    File file = openRw(path, Disposition::CreateAlways);
    ASSERT_TRUE(file.isOpen());
    std::string whyNot;
    // Without sparse support the 5 GiB file would be filled up to its end, so the test is skipped
    // with the reason instead.
    if (!oxmtest::makeSparse(file.get(), path, &whyNot)) GTEST_SKIP() << whyNot;
    // 5 * 2^30 + 512 = 5368709632, whose high 32-bit half is 1 and whose low half is 1073742336,
    // so both halves of the position are tested.
    const uint64_t farOut = (uint64_t(5) << 30) + 512;  // high half of the position in use
    const auto nearStart = pattern(4096, 3);
    const auto high = pattern(4096, 9);
    uint32_t done = 0;
    ASSERT_TRUE(writeAt(file.get(), 512, nearStart.data(), 4096, &done));
    ASSERT_TRUE(writeAt(file.get(), farOut, high.data(), 4096, &done));
    uint64_t size = 0;
    ASSERT_TRUE(fileSize(file.get(), &size));
    // The size ends at the last byte written, farOut + 4096.
    EXPECT_EQ(size, farOut + 4096);
    // Allocated space below kFewRangesBytes shows the gap was left as a hole and not written out.
    EXPECT_LT(oxmtest::allocatedBytes(file.get(), path), oxmtest::kFewRangesBytes) << "only the written ranges";

    // The handle's file pointer stands somewhere else; no transfer minds it.
    LARGE_INTEGER elsewhere;
    elsewhere.QuadPart = 12345;
    // Moving the handle's own file pointer to 12345 means any read that used it would return the
    // wrong bytes.
    ASSERT_TRUE(SetFilePointerEx(file.get(), elsewhere, nullptr, FILE_BEGIN));
    std::vector<uint8_t> back(4096);
    ASSERT_TRUE(readAt(file.get(), farOut, back.data(), 4096, &done));
    EXPECT_EQ(done, 4096u);
    EXPECT_EQ(back, high);
    ASSERT_TRUE(readAt(file.get(), 512, back.data(), 4096, &done));
    EXPECT_EQ(back, nearStart);
    // The gap between them reads as zeros.
    ASSERT_TRUE(readAt(file.get(), uint64_t(1) << 32, back.data(), 4096, &done));
    EXPECT_EQ(back, std::vector<uint8_t>(4096, 0));
}

TEST_F(Win32Seam, ReadsStopShortOnlyAtTheEndOfTheFile) {
    const std::string path = dir.file("end.bin");
    File file = openRw(path, Disposition::CreateAlways);
    ASSERT_TRUE(file.isOpen());
    const auto bytes = pattern(1000, 5);
    uint32_t done = 0;
    ASSERT_TRUE(writeAt(file.get(), 0, bytes.data(), 1000, &done));
    std::vector<uint8_t> back(600, 0xAA);
    // Reading 600 bytes at 700 from a 1000-byte file succeeds with 300 bytes. Reading at the end
    // or far beyond it, at 2^40, succeeds with 0. A short read is reported as success, not as an
    // error.
    ASSERT_TRUE(readAt(file.get(), 700, back.data(), 600, &done));
    EXPECT_EQ(done, 300u);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 300, bytes.begin() + 700));
    ASSERT_TRUE(readAt(file.get(), 1000, back.data(), 600, &done));
    EXPECT_EQ(done, 0u);
    ASSERT_TRUE(readAt(file.get(), uint64_t(1) << 40, back.data(), 600, &done));
    EXPECT_EQ(done, 0u);
}

TEST_F(Win32Seam, AReadOnlyHandleRefusesWritesAndSaysWhy) {
    const std::string path = dir.file("ro.bin");
    { ASSERT_TRUE(openRw(path, Disposition::CreateAlways).isOpen()); }
    File file = openFile(path.c_str(), kGenericRead, kShareBoth, Disposition::OpenExisting, kAttributeNormal);
    ASSERT_TRUE(file.isOpen());
    const auto bytes = pattern(16, 1);
    // done starts at 99, so the check sees writeAt reset it to 0 on failure.
    uint32_t done = 99;
    EXPECT_FALSE(writeAt(file.get(), 0, bytes.data(), 16, &done));
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(lastSystemError(), static_cast<SystemError>(ERROR_ACCESS_DENIED));
    char text[200];
    // The system's message comes back with no trailing newline or full stop.
    systemErrorText(lastSystemError(), text, sizeof text);
    const size_t length = std::strlen(text);
    ASSERT_GT(length, 0u);
    EXPECT_NE(text[length - 1], '\n');
    EXPECT_NE(text[length - 1], '.');
    // A 5-byte buffer gets a cut-off message that is still terminated inside the buffer.
    char tiny[5];
    systemErrorText(lastSystemError(), tiny, sizeof tiny);
    EXPECT_LT(std::strlen(tiny), sizeof tiny);
}

TEST_F(Win32Seam, SizesAreSetByValueBothWays) {
    const std::string path = dir.file("cut.bin");
    File file = openRw(path, Disposition::CreateAlways);
    ASSERT_TRUE(file.isOpen());
    const auto bytes = pattern(5000, 2);
    uint32_t done = 0;
    ASSERT_TRUE(writeAt(file.get(), 0, bytes.data(), 5000, &done));
    // The file shrinks to 1536 bytes and then grows to 4096. The first 1536 bytes keep the pattern
    // and the grown part reads as zeros.
    ASSERT_TRUE(setFileSize(file.get(), 1536));
    EXPECT_EQ(oxmtest::fileSizeOf(path), 1536u);
    ASSERT_TRUE(setFileSize(file.get(), 4096));
    std::vector<uint8_t> back(4096);
    ASSERT_TRUE(readAt(file.get(), 0, back.data(), 4096, &done));
    EXPECT_EQ(done, 4096u);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 1536, bytes.begin()));
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + 1536, back.end()), std::vector<uint8_t>(4096 - 1536, 0));
}

TEST_F(Win32Seam, OnlyDiskFilesOpen) {
    bool created = true;
    // A folder is refused even by OpenAlways, and created stays false.
    EXPECT_FALSE(openRw(dir.path(), Disposition::OpenExisting, &created).isOpen()) << "a folder";
    EXPECT_FALSE(openRw(dir.path(), Disposition::OpenAlways, &created).isOpen()) << "a folder";
    EXPECT_FALSE(created);
    // The NUL device is refused and leaves a nonzero system error.
    EXPECT_FALSE(openRw("NUL", Disposition::OpenExisting).isOpen()) << "a device";
    EXPECT_NE(lastSystemError(), 0u);
    // A null path is refused, and so is an open that asks for no access.
    EXPECT_FALSE(openFile(nullptr, kGenericRead, kShareBoth, Disposition::OpenExisting, 0).isOpen());
    EXPECT_FALSE(openFile(dir.file("x").c_str(), 0, kShareBoth, Disposition::OpenAlways, 0).isOpen())
        << "no access asked";
}

TEST_F(Win32Seam, UnbufferedHandlesMoveAlignedBlocks) {
    const std::string path = dir.file("direct.bin");
    const auto bytes = pattern(8192, 4);
    oxmtest::writeWholeFile(path, bytes);
    // Unbuffered handles need aligned buffers, offsets and sizes, so the test uses an
    // AlignedBuffer and offset 4096.
    File file = openRw(path, Disposition::OpenExisting, nullptr, kShareBoth,
                       kNoBuffering | kSequentialScan | kAttributeNormal);
    ASSERT_TRUE(file.isOpen());
    uint32_t alignment = 0;
    if (directAlignment(file.get(), &alignment)) {
        EXPECT_GE(alignment, 512u);
        EXPECT_LE(alignment, 65536u);
        // x & (x - 1) is zero only for powers of two: 4096 & 4095 is 0, while 1536 & 1535 is 1024.
        EXPECT_EQ(alignment & (alignment - 1), 0u) << alignment;
    } else {
        EXPECT_NE(lastSystemError(), 0u);
    }
    oxmtest::AlignedBuffer buffer(4096);
    uint32_t done = 0;
    ASSERT_TRUE(readAt(file.get(), 4096, buffer.data, 4096, &done));
    EXPECT_EQ(done, 4096u);
    EXPECT_EQ(0, std::memcmp(buffer.data, bytes.data() + 4096, 4096));
}

// The system removes a file only when every handle on it shares deletion,
// so these handles do (the seam's own opens never ask it).
File openSharingDelete(const std::string& path) {
    // Adds FILE_SHARE_DELETE to the usual sharing, opening the file or creating it.
    return openFile(path.c_str(), kReadWrite, kShareBoth | FILE_SHARE_DELETE, Disposition::OpenAlways,
                    kAttributeNormal);
}

TEST_F(Win32Seam, AnEmptyFileIsDiscardedOnlyWhileItsNameStillLeadsToIt) {
    const std::string path = dir.file("empty.bin");
    const std::string other = dir.file("other.bin");
    File file = openSharingDelete(path);
    ASSERT_TRUE(file.isOpen());
    const auto bytes = pattern(1, 1);
    uint32_t done = 0;
    ASSERT_TRUE(writeAt(file.get(), 0, bytes.data(), 1, &done));
    // A file that holds one byte is not discarded.
    EXPECT_FALSE(discardEmptyFile(path.c_str(), file.get())) << "the file holds a byte";
    ASSERT_TRUE(setFileSize(file.get(), 0));

    // other is empty too, but it is a different file, so the name check refuses it and other is
    // left in place.
    oxmtest::writeWholeFile(other, {});
    EXPECT_FALSE(discardEmptyFile(other.c_str(), file.get())) << "the name leads to another file";
    EXPECT_NE(GetFileAttributesA(other.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(discardEmptyFile(nullptr, file.get()));

    // Once the file is empty and the name leads to it, the discard succeeds. Its removal is
    // checked after the last handle closes.
    EXPECT_TRUE(discardEmptyFile(path.c_str(), file.get()));
    file.reset();
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Win32Seam, ProbeAnswersFromTheSystem) {
    const std::string file = dir.file("plain.bin");
    oxmtest::writeWholeFile(file, {1, 2, 3});
    // The test machine is expected to have a C: drive.
    EXPECT_TRUE(isDriveRoot("C:\\"));
    EXPECT_FALSE(isDriveRoot(file.c_str()));
    // A folder is a root only where a volume is mounted on it; Wine answers
    // every folder with its drive's type, so folders are not asked here.
    EXPECT_FALSE(isDriveRoot(nullptr));
    EXPECT_TRUE(isDirectory(dir.path().c_str()));
    EXPECT_FALSE(isDirectory(file.c_str()));
    EXPECT_FALSE(isDirectory(dir.file("missing").c_str()));
    EXPECT_TRUE(isRegularFile(file.c_str()));
    EXPECT_FALSE(isRegularFile(dir.path().c_str()));
    EXPECT_FALSE(isRegularFile("NUL"));
    EXPECT_FALSE(isRegularFile(dir.file("missing").c_str()));
    // The comparison ignores letter case.
    EXPECT_TRUE(sameFileName("C:\\Clips\\Take.OXM", "c:\\clips\\take.oxm"));
    EXPECT_FALSE(sameFileName("take1.oxm", "take2.oxm"));
}

// How many handles are open on the object behind `handle`, this one included.
ULONG handlesOnObject(HANDLE handle) {
    // The buffer is zeroed first. A failed query returns 0, which reads the same as no handles.
    PUBLIC_OBJECT_BASIC_INFORMATION info;
    std::memset(&info, 0, sizeof info);
    ULONG length = 0;
    if (!NT_SUCCESS(NtQueryObject(handle, ObjectBasicInformation, &info, sizeof info, &length))) return 0;
    return info.HandleCount;
}

// Transfers wait on their thread's own event: a second copy of the event's
// handle, kept here, sees each thread's handle while the thread lives and
// sees it closed once the thread has ended.
TEST_F(Win32Seam, TransfersWaitOnTheirThreadsEventWhichGoesWithTheThread) {
    const std::string path = dir.file("events.bin");
    oxmtest::writeWholeFile(path, pattern(8192, 6));
    // Unbuffered transfers on 4096-byte aligned blocks.
    File file = openRw(path, Disposition::OpenExisting, nullptr, kShareBoth, kNoBuffering | kAttributeNormal);
    ASSERT_TRUE(file.isOpen());
    // The main thread's event is taken first, so the worker's event can be told apart from it and
    // the main thread's can be checked after the worker ends.
    const HANDLE mine = threadEvent();
    ASSERT_NE(mine, nullptr);

    HANDLE copy = nullptr;
    // A failing ASSERT inside the lambda leaves only the lambda, so copy may stay null, which the
    // check after join catches.
    std::thread worker([&] {
        oxmtest::AlignedBuffer buffer(8192);
        const HANDLE event = threadEvent();
        ASSERT_NE(event, nullptr);
        EXPECT_NE(event, mine) << "threads share no event";
        // The duplicate keeps the event open, so it can still be examined after the worker has
        // ended.
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
        // A positioned transfer and a batch without a queue each signal this
        // very event, which is handed out unsignalled again.
        uint32_t done = 0;
        ASSERT_TRUE(readAt(file.get(), 0, buffer.data, 4096, &done));
        EXPECT_EQ(done, 4096u);
        // A zero timeout polls the event without waiting. WAIT_OBJECT_0 means readAt left it
        // signalled.
        EXPECT_EQ(WaitForSingleObject(copy, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "readAt";
        // Asking for the event again returns the same handle, now unsignalled, as the WAIT_TIMEOUT
        // check shows.
        ASSERT_EQ(threadEvent(), event);
        EXPECT_EQ(WaitForSingleObject(copy, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        Chunk chunks[2];
        for (uint32_t i = 0; i < 2; ++i) {
            // Two back-to-back 4096-byte chunks cover the first 8192 bytes of the file.
            chunks[i].position = 4096 * i;
            chunks[i].buffer = buffer.data + 4096 * i;
            chunks[i].bytes = 4096;
        }
        moveChunks(nullptr, file.get(), Transfer::Read, chunks, 2);
        EXPECT_TRUE(chunks[0].ok && chunks[1].ok);
        EXPECT_EQ(chunks[0].moved + chunks[1].moved, 8192u);
        EXPECT_EQ(WaitForSingleObject(copy, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "moveChunks";
        EXPECT_EQ(threadEvent(), event) << "one event serves all of the thread's calls";
        // While the thread lives, two handles are open: the thread's own and the copy.
        EXPECT_EQ(handlesOnObject(copy), 2u) << "the thread's and the copy";
    });
    worker.join();
    ASSERT_NE(copy, nullptr);
    // After join only the copy is left, so the thread's handle closed when the thread ended.
    EXPECT_EQ(handlesOnObject(copy), 1u) << "the ended thread's handle is closed";
    CloseHandle(copy);
    // The main thread still gets its own, unchanged event.
    EXPECT_EQ(threadEvent(), mine);
}

}  // namespace
