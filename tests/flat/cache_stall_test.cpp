// A call on a busy entry delays no call on another: while one thread decodes
// a large still and a second waits for that same still, a third reads frames
// of another clip and is done before either of them returns. (Before, the
// second thread waited for the still holding the cache lock, and with it
// every flat call of every thread.)
#include <png.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;

// A grey PNG of the library's largest side: small on disk (its rows are
// alike), slow to decode (hundreds of millions of pixels).
void writeLargeGreyPng(const std::string& path, uint32_t width, uint32_t height) {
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
    png_set_compression_level(png, 1);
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

TEST(CacheStall, ACallOnABusyEntryDelaysNoCallOnAnother) {
    TempDir dir;
    const std::string still = dir.file("large.png");
    const std::string clip = dir.file("other.oxm");
    writeLargeGreyPng(still, 16384, 8192);
    ClipLayout layout;
    layout.descriptors = {videoField(240)};
    writeClip(clip, layout, 4);
    const std::vector<uint8_t> expected = [&] {
        const std::vector<uint8_t> file = readWholeFile(clip);
        const size_t at = layout.dataStart + size_t{3} * layout.recordSize();
        return std::vector<uint8_t>(file.begin() + at, file.begin() + at + kVideo240);
    }();
    ASSERT_EQ(ReadOxmNumberOfFrames(clip.c_str()), 4u);  // open now: the reads below find it

    // The picture's first load runs inside the first still read; the second
    // waits for that entry. Neither is given a buffer: the load is the work.
    std::atomic<int> stillReadsDone{0};
    auto readStill = [&] {
        ReadOxmFile(still.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, false);
        stillReadsDone.fetch_add(1);
    };
    std::thread decoder(readStill);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::thread waiter(readStill);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    void* field = OxmLib_Malloc(kVideo240);
    int readsBeforeTheStill = 0;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(ReadOxmFile(clip.c_str(), 3, field, nullptr, nullptr, nullptr, nullptr, false));
        if (stillReadsDone.load() == 0) ++readsBeforeTheStill;
    }
    EXPECT_EQ(std::memcmp(field, expected.data(), kVideo240), 0);
    OxmLib_Free(field);
    decoder.join();
    waiter.join();
    EXPECT_EQ(readsBeforeTheStill, 20) << "frame reads of another clip waited for the still's decode";
    int32_t width = 0, height = 0;
    EXPECT_TRUE(GetOxmResolution(still.c_str(), &width, &height));
    EXPECT_EQ(width, 16384);
    EXPECT_EQ(height, 8192);
    CloseOxmFile(still.c_str());
    CloseOxmFile(clip.c_str());
}

}  // namespace
