// Held stills within a byte budget: reading stills in turn keeps the pictures
// held within it, the least recently read giving its picture up and decoding
// it again on its next read, every read delivering the exact picture; two
// threads reading two stills at once, each holding its own still while the
// budget would take the other's picture, both finish; the cache takes its
// budget from the environment.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "flat/open_file_cache.h"
#include "image_kit.h"
#include "still/oxm_file_still.h"
#include "still/still_budget.h"
#include "temp_dir.h"

namespace {

constexpr uint32_t kWidth = 64, kHeight = 32;
constexpr uint64_t kPictureBytes = uint64_t(kWidth) * kHeight * 2;  // held as UYVY

// A PPM whose pixels differ from still to still.
std::string writePpm(oxmtest::TempDir& dir, const char* name, uint8_t seed) {
    std::string text = "P6 " + std::to_string(kWidth) + " " + std::to_string(kHeight) + " 255\n";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    for (uint32_t i = 0; i < kWidth * kHeight * 3; ++i) bytes.push_back(uint8_t(i * seed + seed * 31));
    const std::string path = dir.file(name);
    oxmtest::writeWholeFile(path, bytes);
    return path;
}

struct OpenCount {
    mutable int opens = 0;
};

// Opens the file of the path, counting the opens (one for each load).
std::unique_ptr<oxm::kit::Source> countingOpen(const char* path, const void* context, oxm::Failure* failure) {
    ++static_cast<const OpenCount*>(context)->opens;
    return oxm::kit::openFileSource(path, failure);
}

std::vector<uint8_t> readFrame(OxmFile& still) {
    std::vector<uint8_t> video(kPictureBytes, 0xEE);
    bool done = false;
    still.ReadData(0, video.data(), &done, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(done);
    return video;
}

struct Counted {
    std::string path;
    std::vector<uint8_t> truth;  // as a still with no budget delivers it
    OpenCount count;
    std::unique_ptr<OxmFile_Still> still;
};

TEST(StillBudget, StillsReadInTurnStayWithinTheBudgetAndTheLeastRecentlyReadDecodesAgain) {
    oxmtest::TempDir dir;
    oxm::StillBudget budget(2 * kPictureBytes + kPictureBytes / 2);  // room for two pictures
    Counted stills[3];
    const char* names[] = {"a.ppm", "b.ppm", "c.ppm"};
    for (int i = 0; i < 3; ++i) {
        stills[i].path = writePpm(dir, names[i], uint8_t(3 + i * 4));
        OxmFile_Still plain(stills[i].path.c_str());
        stills[i].truth = readFrame(plain);
        stills[i].still.reset(new OxmFile_Still(stills[i].path.c_str(), countingOpen, &stills[i].count, &budget));
    }
    ASSERT_NE(stills[0].truth, stills[1].truth);
    const struct Read {
        int still;
        bool decodes;  // whether this read opens the file again
        uint64_t held;
    } reads[] = {
        {0, true, kPictureBytes},      {1, true, 2 * kPictureBytes},
        {2, true, 2 * kPictureBytes},  // a gives its picture up
        {1, false, 2 * kPictureBytes}, // b is held: now c is the least recently read
        {0, true, 2 * kPictureBytes},  // c gives its picture up
        {2, true, 2 * kPictureBytes},  // b gives its picture up
        {0, false, 2 * kPictureBytes},
    };
    int step = 0;
    for (const Read& r : reads) {
        SCOPED_TRACE("read " + std::to_string(step++) + " of " + names[r.still]);
        Counted& c = stills[r.still];
        const int opensBefore = c.count.opens;
        EXPECT_EQ(readFrame(*c.still), c.truth);
        EXPECT_EQ(c.count.opens - opensBefore, r.decodes ? 1 : 0);
        EXPECT_EQ(budget.held(), r.held);
        EXPECT_LE(budget.held(), budget.limit());
    }
    // A still that goes away takes its picture off the budget.
    stills[2].still.reset();
    EXPECT_EQ(budget.held(), kPictureBytes);
}

TEST(StillBudget, AStillLargerThanTheBudgetIsKeptWhileItIsTheOneRead) {
    oxmtest::TempDir dir;
    oxm::StillBudget budget(kPictureBytes / 2);
    const std::string a = writePpm(dir, "a.ppm", 5), b = writePpm(dir, "b.ppm", 9);
    OpenCount opensA, opensB;
    OxmFile_Still stillA(a.c_str(), countingOpen, &opensA, &budget);
    OxmFile_Still stillB(b.c_str(), countingOpen, &opensB, &budget);
    const std::vector<uint8_t> first = readFrame(stillA);
    EXPECT_EQ(readFrame(stillA), first);
    EXPECT_EQ(opensA.opens, 1);
    EXPECT_EQ(budget.held(), kPictureBytes);
    readFrame(stillB);
    EXPECT_EQ(budget.held(), kPictureBytes) << "a kept its picture beside b's";
    EXPECT_EQ(readFrame(stillA), first);
    EXPECT_EQ(opensA.opens, 2);
}

// Both threads arrive, each holding its own still's lock, before either asks
// the budget for room.
class Latch {
public:
    explicit Latch(int count) : left(count) {}
    void arriveAndWait() {
        std::unique_lock<std::mutex> guard(mutex);
        if (--left == 0) {
            all.notify_all();
            return;
        }
        all.wait(guard, [&] { return left == 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable all;
    int left;
};

TEST(StillBudget, TwoThreadsReadingTwoStillsAtOnceBothFinishAndLeaveTheBudgetKept) {
    oxmtest::TempDir dir;
    oxm::StillBudget budget(kPictureBytes);  // room for one picture
    const std::string a = writePpm(dir, "a.ppm", 5), b = writePpm(dir, "b.ppm", 9);
    std::vector<uint8_t> truthA, truthB;
    {
        OxmFile_Still plainA(a.c_str()), plainB(b.c_str());
        truthA = readFrame(plainA);
        truthB = readFrame(plainB);
    }
    OxmFile_Still stillA(a.c_str(), &budget), stillB(b.c_str(), &budget);
    Latch bothLoaded(2);
    budget.setAdmitHook([](void* latch) { static_cast<Latch*>(latch)->arriveAndWait(); }, &bothLoaded);
    std::vector<uint8_t> gotA, gotB;
    std::thread readerA([&] { gotA = readFrame(stillA); });
    std::thread readerB([&] { gotB = readFrame(stillB); });
    readerA.join();
    readerB.join();
    budget.setAdmitHook(nullptr, nullptr);
    EXPECT_EQ(gotA, truthA);
    EXPECT_EQ(gotB, truthB);
    EXPECT_EQ(budget.held(), kPictureBytes) << "the read that finished last gave the other picture up";
}

// setenv is POSIX; the reading of the value is the same code on Windows.
#ifndef _WIN32
TEST(StillBudget, TheCacheTakesItsBudgetFromTheEnvironment) {
    const struct {
        const char* value;  // null: unset
        uint64_t bytes;
    } cases[] = {
        {nullptr, uint64_t(1) << 30}, {"", uint64_t(1) << 30},     {"65536", 65536},
        {"0", 0},                     {"64k", uint64_t(1) << 30},  {"-5", uint64_t(1) << 30},
        {"99999999999999999999999", uint64_t(1) << 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        if (c.value != nullptr) {
            ASSERT_EQ(::setenv("OXM_STILL_CACHE_BYTES", c.value, 1), 0);
        } else {
            ASSERT_EQ(::unsetenv("OXM_STILL_CACHE_BYTES"), 0);
        }
        oxm::OpenFileCache* cache = oxm::createCache();
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->stills.limit(), c.bytes);
        oxm::destroyCache(cache);
    }
    ::unsetenv("OXM_STILL_CACHE_BYTES");
}
#endif

}  // namespace
