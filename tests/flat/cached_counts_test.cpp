// What the counts of a clip in the flat functions' cache follow: the clip as
// it was opened, raised by the flat writes, until it is opened again, when
// it counts what the file holds then.
#include <string>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "flat_fixture.h"
#include "temp_dir.h"

namespace {

TEST(CachedCounts, FollowTheOpenAndTheFlatWritesUntilTheClipIsOpenedAgain) {
    const oxmtest::TempDir dir;
    const std::string path = dir.file("growing.oxm");
    const oxmtest::ClipLayout layout = flattest::clipLayout(243, true, false, true);
    oxmtest::writeClip(path, layout, 3);
    EXPECT_EQ(ReadOxmNumberOfFrames(path.c_str()), 3u);

    // Another writer lays two more records: the cached clip does not see them.
    oxmtest::writeClip(path, layout, 5);
    EXPECT_EQ(ReadOxmNumberOfFrames(path.c_str()), 3u);
    EXPECT_EQ(ReadOxmNumberOfSamples(path.c_str()), 1601u + 1601u + 1602u);

    // A flat write raises the count, here with nothing written at all.
    EXPECT_TRUE(WriteOxmFile(path.c_str(), 9, nullptr, nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(ReadOxmNumberOfFrames(path.c_str()), 10u);

    // Opened again, it counts the file as it is, and the raised count is gone.
    ASSERT_TRUE(CloseOxmFile(path.c_str()));
    EXPECT_EQ(ReadOxmNumberOfFrames(path.c_str()), 5u);
    EXPECT_EQ(ReadOxmNumberOfSamples(path.c_str()), 8008u);
    EXPECT_TRUE(CloseOxmFile(path.c_str()));
}

}  // namespace
