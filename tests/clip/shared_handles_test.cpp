// Copies of one clip object share its files; a clip made from a caller's
// handle shares that handle with the caller. No call uses or moves a file
// position, so copies on other threads, and the caller's own reads, each get
// their own bytes. (The caller's descriptor is a POSIX test; Windows
// handles are tested in tests/windows.)
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <atomic>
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

constexpr uint32_t kFrames = 8;
constexpr int kRounds = 150;

class SharedHandles : public ::testing::Test {
protected:
    void SetUp() override {
        layout.descriptors = {videoField(240), videoField(240), audioStream()};
        writeClip(path, layout, kFrames);
        file = readWholeFile(path);
    }
    const uint8_t* chunk(uint32_t frame, size_t role) const {
        return file.data() + layout.dataStart + uint64_t{frame} * layout.recordSize() + layout.chunkOffset(role);
    }
    TempDir dir;
    std::string path = dir.file("shared.oxm");
    ClipLayout layout;
    std::vector<uint8_t> file;
};

TEST_F(SharedHandles, CopiesOnTwoThreadsEachReadTheirOwnFrame) {
    OxmFile original(path.c_str());
    std::atomic<int> wrong{0};
    auto reader = [&](OxmFile clip, uint32_t frame) {
        std::vector<uint8_t> video(kVideo240 + 1);  // one byte off alignment: the staged path too
        AlignedBuffer audio(kAudio525);
        for (int i = 0; i < kRounds; ++i) {
            bool d1 = false, da = false;
            clip.ReadData(frame, video.data() + 1, &d1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          audio.data, &da);
            if (!d1 || !da || std::memcmp(video.data() + 1, chunk(frame, 0), kVideo240) != 0 ||
                std::memcmp(audio.data, chunk(frame, 2), kAudio525) != 0) {
                ++wrong;
            }
        }
    };
    std::thread first(reader, OxmFile(original), 1u);
    std::thread second(reader, OxmFile(original), 6u);
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}

#ifndef _WIN32

TEST_F(SharedHandles, TheCallersHandleKeepsItsPositionAndItsOwnReads) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 1000, SEEK_SET), 1000);
    {
        OxmFile clip(fd);
        std::atomic<bool> stop{false};
        std::atomic<int> wrong{0};
        // The caller reads on at its own position while the clip works.
        std::thread caller([&] {
            std::vector<uint8_t> bytes(64);
            while (!stop.load()) {
                if (::lseek(fd, 2048, SEEK_SET) != 2048 || ::read(fd, bytes.data(), 64) != 64 ||
                    std::memcmp(bytes.data(), file.data() + 2048, 64) != 0) {
                    ++wrong;
                }
            }
        });
        std::vector<uint8_t> video(kVideo240);
        std::vector<int32_t> samples(2 * 100);
        for (int i = 0; i < kRounds; ++i) {
            bool ok = false;
            clip.ReadData(i % kFrames, video.data(), &ok, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
            EXPECT_TRUE(ok);
            EXPECT_EQ(0, std::memcmp(video.data(), chunk(i % kFrames, 0), kVideo240));
            EXPECT_TRUE(clip.ReadAudioSamples_32(500, 100, reinterpret_cast<unsigned char*>(samples.data())));
        }
        stop = true;
        caller.join();
        EXPECT_EQ(wrong.load(), 0) << "the caller's reads met the clip's position";
        ASSERT_EQ(::lseek(fd, 1000, SEEK_SET), 1000);
        bool ok = false;
        clip.WriteData(2, video.data(), &ok, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(clip.CutOxm(kFrames));
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 1000) << "a clip call moved the caller's position";
    }
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 1000);
    ::close(fd);
}

#endif

}  // namespace
