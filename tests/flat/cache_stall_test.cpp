// A call on a busy entry delays no call on another: while one thread loads a
// still and a second waits for that same still, a third reads frames of
// another clip and is done before either of them returns. (Before, the
// second thread waited for the still holding the cache lock, and with it
// every flat call of every thread.) The load is held inside the library at
// its file open until the test lets it go, so the order is the test's own
// and not the scheduler's.
#include <png.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "fault_control.h"
#include "flat/library_state.h"
#include "flat/open_file_cache.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;
using oxm::platform::FaultPoint;

// Bounds for a broken build only: each wait ends in microseconds when the
// library behaves.
constexpr std::chrono::seconds kHangBound{60};

void writeGreyPng(const std::string& path, uint32_t width, uint32_t height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ASSERT_TRUE(png != nullptr && info != nullptr);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        FAIL() << "libpng could not write " << path;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(width);
    for (uint32_t x = 0; x < width; ++x) row[x] = static_cast<png_byte>(x * 7);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The calls that hold or wait for the entry of `name`; 0 when it has none.
uint32_t pinsOf(const std::string& name) {
    oxm::OpenFileCache* cache = oxm::libraryCache();
    oxm::platform::LockGuard guard(cache->lock);
    for (const auto& slot : cache->slots) {
        if (slot && slot->name == name) return slot->pins.load();
    }
    return 0;
}

// Polls a condition that another thread makes true; false when it stayed
// false for the whole bound.
template <typename Condition>
bool becomes(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + kHangBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(CacheStall, ACallOnABusyEntryDelaysNoCallOnAnother) {
    TempDir dir;
    const std::string still = dir.file("grey.png");
    const std::string clip = dir.file("other.oxm");
    writeGreyPng(still, 64, 32);
    ClipLayout layout;
    layout.descriptors = {videoField(240)};
    writeClip(clip, layout, 4);
    const std::vector<uint8_t> expected = [&] {
        const std::vector<uint8_t> file = readWholeFile(clip);
        const size_t at = layout.dataStart + size_t{3} * layout.recordSize();
        return std::vector<uint8_t>(file.begin() + at, file.begin() + at + kVideo240);
    }();
    // Both open now: the clip's reads below find it, and the still's header
    // is read, so that the next open of a file is the picture's load.
    ASSERT_EQ(ReadOxmNumberOfFrames(clip.c_str()), 4u);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(GetOxmResolution(still.c_str(), &width, &height));

    oxm::platform::armHold(FaultPoint::Open, 0);
    std::atomic<int> stillReadsDone{0};
    auto readStill = [&] {
        ReadOxmFile(still.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, false);
        stillReadsDone.fetch_add(1);
    };
    std::thread loader(readStill);
    std::thread waiter;
    // Whatever fails below, the held load is let go and both threads end.
    struct Release {
        std::thread& loader;
        std::thread& waiter;
        ~Release() {
            oxm::platform::releaseHold();
            if (loader.joinable()) loader.join();
            if (waiter.joinable()) waiter.join();
        }
    } release{loader, waiter};

    ASSERT_TRUE(oxm::platform::waitUntilHeld(kHangBound)) << "the still's load never opened its file";
    ASSERT_EQ(pinsOf(still), 1u) << "the loader holds the still's entry";
    waiter = std::thread(readStill);
    ASSERT_TRUE(becomes([&] { return pinsOf(still) == 2; })) << "the second caller never came to wait";

    // The load stays held until these reads have returned.
    auto reads = std::async(std::launch::async, [&] {
        void* field = OxmLib_Malloc(kVideo240);
        bool allRead = field != nullptr;
        for (int i = 0; i < 20 && allRead; ++i) {
            allRead = ReadOxmFile(clip.c_str(), 3, field, nullptr, nullptr, nullptr, nullptr, false) &&
                      std::memcmp(field, expected.data(), kVideo240) == 0;
        }
        OxmLib_Free(field);
        return allRead;
    });
    const bool returned = reads.wait_for(kHangBound) == std::future_status::ready;
    EXPECT_TRUE(returned) << "frame reads of another clip waited for the still's load";
    EXPECT_EQ(stillReadsDone.load(), 0) << "the held load let a still read return";
    oxm::platform::releaseHold();
    EXPECT_TRUE(reads.get()) << "a frame read of the other clip failed or read other bytes";
    loader.join();
    waiter.join();
    EXPECT_EQ(stillReadsDone.load(), 2);
    EXPECT_TRUE(GetOxmResolution(still.c_str(), &width, &height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
    CloseOxmFile(still.c_str());
    CloseOxmFile(clip.c_str());
}


}  // namespace
