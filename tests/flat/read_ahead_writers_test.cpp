// Frames read ahead by one object and then changed by another writer of the
// same file: another object, a flat call, or another process. The next
// reads return what the file holds now.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "OxmFile.h"
#include "flat_fixture.h"
#include "temp_dir.h"

namespace {

using flattest::clipLayout;
using flattest::expectedChunk;
using flattest::PoolBuffer;

// Six frames, and the cut cases leave two, so frames 2 onward are the ones that are in flight and
// then vanish.
constexpr uint32_t kFrames = 6;

using Frame = flattest::FrameParts;

// Cuts the file to two frames in a child process, as another program would.
bool cutInAnotherProcess(const std::string& path) {
    // The child opens the file with its own object and leaves by _exit, which skips the parent's
    // atexit handlers and stdio flushing; its exit status reports whether the cut succeeded.
    const pid_t child = fork();
    if (child == 0) {
        OxmFile other(path.c_str());
        _exit(other.CutOxm(2) ? 0 : 1);
    }
    int status = 0;
    // A fork that failed (-1), a child that did not exit normally, or a status other than 0 all
    // give false.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ReadAheadWriters, EveryWriterOfTheFileIsSeen) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("writers.oxm");
    const oxmtest::ClipLayout layout = clipLayout(240, true, true, true);
    // Every byte of part 0 is set to 0x5A, so that changedBytes can be told from any frame the
    // fixture wrote.
    PoolBuffer changed(layout.descriptors[0].chunkSize);
    std::memset(changed.get(), 0x5A, changed.size());
    const std::vector<uint8_t> changedBytes = changed.bytesHeld();

    struct Case {
        const char* what;
        bool cuts;
        std::function<bool()> change;
    } cases[] = {
        {"another object writes frame 2", false,
         [&] {
             OxmFile other(path.c_str());
             bool written = false;
             other.WriteData(2, changed.get(), &written, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr);
             return written;
         }},
        {"a flat write of frame 2", false,
         [&] {
             // The close is the left operand, so it runs even when the write failed; this drops
             // the cache's hold on the file before the object reads on.
             const bool ok = WriteOxmFile(path.c_str(), 2, changed.get(), nullptr, nullptr, nullptr, nullptr, false);
             return CloseOxmFile(path.c_str()) && ok;
         }},
        {"another object cuts to 2 frames", true,
         [&] {
             OxmFile other(path.c_str());
             return other.CutOxm(2);
         }},
        {"another process cuts to 2 frames", true, [&] { return cutInAnotherProcess(path); }},
    };
    // Depth 8 reads ahead past the six frames, and depth 2 only partly so.
    for (uint32_t depth : {2u, 8u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", read-ahead " + std::to_string(depth));
            // The fixture is written again for each case, so a cut in one case does not carry over
            // to the next.
            oxmtest::writeClip(path, layout, kFrames);
            OxmFile clip(path.c_str());
            ASSERT_TRUE(OxmFile_SetReadAhead(clip, depth));
            Frame frame(layout);
            ASSERT_TRUE(frame.read(clip, 0));
            ASSERT_TRUE(frame.read(clip, 1));  // frames 2 onwards in flight
            ASSERT_TRUE(c.change());
            if (c.cuts) {
                // Frame 2 now lies past the end, so the read fails with OXMLIB_ERROR_END and not
                // with bytes read ahead earlier.
                EXPECT_FALSE(frame.read(clip, 2));
                EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_END) << OxmLib_LastError();
                EXPECT_FALSE(frame.read(clip, 3));
                continue;
            }
            ASSERT_TRUE(frame.read(clip, 2));
            // Only part 0 was written, so part 1 of frame 2 still holds the fixture's bytes.
            EXPECT_EQ(frame.parts[0]->bytesHeld(), changedBytes);
            EXPECT_EQ(frame.parts[1]->bytesHeld(), expectedChunk(layout, 1, 2));
            // Frame 3 was not changed and still reads as written.
            ASSERT_TRUE(frame.read(clip, 3));
            EXPECT_EQ(frame.parts[0]->bytesHeld(), expectedChunk(layout, 0, 3));
        }
    }
}

}  // namespace
