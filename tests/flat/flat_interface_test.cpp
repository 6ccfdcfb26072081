// The flat exports through the shared library, on clips laid out byte by byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "flat_fixture.h"
#include "temp_dir.h"

namespace {

using flattest::PoolBuffer;
using flattest::clipLayout;
using flattest::expectedChunk;
using oxmtest::ClipLayout;

bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Gives each test a temporary folder and a list of every name it hands to the library; TearDown
// runs before the TempDir member is destroyed, so each name is closed while its file still exists.
class FlatTest : public ::testing::Test {
protected:
    oxmtest::TempDir dir;
    // Holds the paths from clip and the names from remember, in the order added, for TearDown to
    // close.
    std::vector<std::string> used;

    // Every name a test hands to the library, so that its entries go before
    // the folder does.
    const char* remember(const std::string& name) {
        used.push_back(name);
        return used.back().c_str();
    }
    // Writes a clip of `frames` frames with the given layout into the temp folder and records its
    // path for closing.
    std::string clip(const std::string& file, const ClipLayout& layout, uint32_t frames) {
        const std::string path = dir.file(file);
        oxmtest::writeClip(path, layout, frames);
        used.push_back(path);
        return path;
    }
    void TearDown() override {
        // The result is ignored: a name that never opened, or whose entry was evicted, makes
        // CloseOxmFile return false.
        for (const std::string& name : used) CloseOxmFile(name.c_str());
    }
};

// Every export with a given name, checked for its failure value and for
// leaving every out-parameter and buffer alone.
void expectEveryCallFails(const char* name) {
    // A null name cannot go into the trace as text, so it is labelled "(null)" instead.
    SCOPED_TRACE(name ? name : "(null)");
    PoolBuffer buffer(4096);
    // Every byte starts at 0xEE, so the final all_of scan catches any byte a failing call wrote,
    // in any role or audio buffer.
    std::memset(buffer.get(), 0xEE, buffer.size());
    void* b = buffer.get();
    // Called first with no buffers and then with every role pointing at the same buffer, so a
    // failure cannot come only from there being nothing to fill.
    EXPECT_FALSE(ReadOxmFile(name, 0, nullptr, nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_FALSE(ReadOxmFile(name, 0, b, b, b, b, b, false));
    EXPECT_FALSE(WriteOxmFile(name, 0, b, b, b, b, b, false));
    EXPECT_EQ(ReadOxmNumberOfSamples(name), 0u);
    EXPECT_EQ(ReadOxmNumberOfFrames(name), 0u);
    EXPECT_FALSE(CutOxmFile(name, 0));
    // Sentinel values that a failing call must leave as they are.
    int32_t width = -7, height = -7;
    EXPECT_FALSE(GetOxmResolution(name, &width, &height));
    EXPECT_EQ(width, -7);
    EXPECT_EQ(height, -7);
    bool video = true, fielded = true, key = true, audio = true;
    uint32_t w = 7, h = 7, rate = 7;
    double fps = -1.0;
    EXPECT_FALSE(GetOxmProperties(name, &video, &w, &h, &fps, &fielded, &key, &audio, &rate));
    EXPECT_TRUE(video && fielded && key && audio);
    // w, h and rate each start at 7, so a sum of 21 shows all three were left alone.
    EXPECT_EQ(w + h + rate, 21u);
    EXPECT_EQ(fps, -1.0);
    // The same 0xEE buffer serves as four 16-bit or 32-bit samples, so the audio calls are held to
    // the untouched-buffer check as well.
    auto* s16 = reinterpret_cast<int16_t*>(b);
    auto* s32 = reinterpret_cast<int32_t*>(b);
    EXPECT_FALSE(ReadOxmAudio_16(name, 0, 4, s16));
    EXPECT_FALSE(ReadOxmAudio_32(name, 0, 4, s32));
    EXPECT_FALSE(WriteOxmAudio_16(name, 0, 4, s16));
    EXPECT_FALSE(WriteOxmAudio_32(name, 0, 4, s32));
    const uint8_t* bytes = buffer.get();
    EXPECT_TRUE(std::all_of(bytes, bytes + buffer.size(), [](uint8_t v) { return v == 0xEE; }));
}

TEST_F(FlatTest, NullNameFailsEveryCallButCloseWhichSucceeds) {
    expectEveryCallFails(nullptr);
    // A null name fails every call, but closing it reports success.
    EXPECT_TRUE(CloseOxmFile(nullptr));
}

TEST_F(FlatTest, NamesThatCannotBeOpenedFailEveryCallAndLeakNothing) {
    oxmtest::writeWholeFile(dir.file("notes.txt"), {'h', 'e', 'l', 'l', 'o', ' ', 'c', 'l', 'i', 'p', 's'});
    // A clip that differs from a valid one only in its version field.
    ClipLayout wrongVersion = clipLayout(243, true, false, true);
    wrongVersion.version = 2;
    oxmtest::writeClip(dir.file("version2.oxm"), wrongVersion, 1);
    ClipLayout oddChunk = clipLayout(243, false, false, true);
    oddChunk.descriptors[0].chunkSize = 1000;  // not whole sectors
    oxmtest::writeClip(dir.file("oddchunk.oxm"), oddChunk, 1);

    // Counted before any open, so a failed open that keeps a descriptor shows up in the comparison
    // at the end.
    const int before = oxmtest::openDescriptorCount();
    for (const char* file : {"absent.oxm", "notes.txt", "version2.oxm", "oddchunk.oxm"}) {
        // Each name is recorded, so TearDown closes it even if the library cached it.
        expectEveryCallFails(remember(dir.file(file)));
    }
    EXPECT_EQ(oxmtest::openDescriptorCount(), before);
    // Trying to open the absent name must not create the file.
    EXPECT_FALSE(fileExists(dir.file("absent.oxm")));
}

TEST_F(FlatTest, AllNullBuffersReadAsSuccessOnceTheClipIsOpen) {
    const std::string path = clip("a.oxm", clipLayout(243, true, true, true), 1);
    // With every buffer null, the test expects success even for frame 5000 of a one-frame clip
    // with the last flag set.
    EXPECT_TRUE(ReadOxmFile(path.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_TRUE(ReadOxmFile(path.c_str(), 5000, nullptr, nullptr, nullptr, nullptr, nullptr, true));
}

TEST_F(FlatTest, FramesReadAsStoredAndWrittenFramesReachTheFile) {
    const ClipLayout layout = clipLayout(243, true, true, true);
    const std::string path = clip("full.oxm", layout, 2);
    std::vector<std::unique_ptr<PoolBuffer>> buffers;
    for (const oxmtest::Descriptor& d : layout.descriptors) buffers.push_back(std::make_unique<PoolBuffer>(d.chunkSize));
    // at(i) is the raw memory of role i's buffer, in the layout's descriptor order.
    auto at = [&](int i) { return buffers[i]->get(); };

    ASSERT_TRUE(ReadOxmFile(path.c_str(), 1, at(0), at(1), at(2), at(3), at(4), false));
    // Role i is compared with descriptor i's chunk for frame 1.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(buffers[i]->bytesHeld(), expectedChunk(layout, i, 1)) << "role " << i;

    // New contents for frame 0, then read back through the cache and from disk.
    for (size_t i = 0; i < 5; ++i) {
        // The pattern differs by role and position: for example, role 1 byte 2 holds 2*13 + 71 + 5
        // = 102.
        for (uint32_t k = 0; k < buffers[i]->size(); ++k) at(i)[k] = static_cast<uint8_t>(k * 13 + i * 71 + 5);
    }
    oxmtest::putSoundHeader(at(4), 1601);  // frame 0's count in the cadence
    // The snapshot is taken after the sound header is written, so it holds exactly the bytes
    // handed to WriteOxmFile.
    std::vector<std::vector<uint8_t>> written;
    for (auto& b : buffers) written.push_back(b->bytesHeld());
    ASSERT_TRUE(WriteOxmFile(path.c_str(), 0, at(0), at(1), at(2), at(3), at(4), false));
    // Zeroing the buffers makes the next read refill them, so a read that did nothing cannot pass
    // the comparison.
    for (auto& b : buffers) std::memset(b->get(), 0, b->size());
    ASSERT_TRUE(ReadOxmFile(path.c_str(), 0, at(0), at(1), at(2), at(3), at(4), false));
    // The file is read directly, so the check covers what reached the disk and not only what the
    // library hands back.
    const std::vector<uint8_t> disk = oxmtest::readWholeFile(path);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(buffers[i]->bytesHeld(), written[i]) << "role " << i;
        // Role i of frame 0 starts after the data start, at that role's offset within the record.
        const size_t start = layout.dataStart + layout.chunkOffset(i);
        EXPECT_TRUE(std::equal(written[i].begin(), written[i].end(), disk.begin() + start)) << "role " << i;
    }
    // Frame 1 untouched.
    ASSERT_TRUE(ReadOxmFile(path.c_str(), 1, at(0), nullptr, nullptr, nullptr, nullptr, false));
    // Frame 1's video chunk is still the fixture's.
    EXPECT_EQ(buffers[0]->bytesHeld(), expectedChunk(layout, 0, 1));
}

TEST_F(FlatTest, ABufferForAMissingStreamFailsTheCallButTheOthersAreStillFilled) {
    const ClipLayout layout = clipLayout(243, true, false, true);
    const std::string path = clip("nokey.oxm", layout, 1);
    // The key buffer is sized with kKey243 because this layout has no key descriptor to take the
    // size from.
    PoolBuffer video(layout.descriptors[0].chunkSize), key(oxmtest::kKey243), sound(layout.descriptors[2].chunkSize);
    std::memset(key.get(), 0xAB, key.size());
    // The key buffer makes the call fail, yet the video and sound buffers are still expected to be
    // filled.
    EXPECT_FALSE(ReadOxmFile(path.c_str(), 0, video.get(), nullptr, key.get(), nullptr, sound.get(), false));
    EXPECT_EQ(video.bytesHeld(), expectedChunk(layout, 0, 0));
    EXPECT_EQ(sound.bytesHeld(), expectedChunk(layout, 2, 0));
    // The key buffer keeps its 0xAB fill.
    EXPECT_TRUE(std::all_of(key.get(), key.get() + key.size(), [](uint8_t v) { return v == 0xAB; }));
    // A frame beyond the end comes up short.
    EXPECT_FALSE(ReadOxmFile(path.c_str(), 1, video.get(), nullptr, nullptr, nullptr, nullptr, false));
}

// The expected properties for one layout; `what` labels the trace.
struct PropertyCase {
    const char* what;
    ClipLayout layout;
    bool hasVideo;
    uint32_t width, height;
    double fps;
    bool hasKey, hasAudio;
};

TEST_F(FlatTest, PropertiesLandInTheirOwnParametersAndTheSampleRateFollowsAudio) {
    // 525-line layouts expect 60000/1001 fps and 625-line layouts 50 fps. An audio chunk of 1024
    // expects the float 59.94006f widened to double, so the exact comparison passes only for that
    // float's value.
    const PropertyCase cases[] = {
        {"525 video, key, audio", clipLayout(243, true, true, true), true, 720, 243, 60000.0 / 1001.0, true, true},
        {"625 video, key", clipLayout(288, true, true, false), true, 720, 288, 50.0, true, false},
        {"525 video, audio", clipLayout(240, true, false, true), true, 720, 240, 60000.0 / 1001.0, false, true},
        {"625 audio only", clipLayout(0, false, false, true, oxmtest::kAudio625), false, 0, 0, 50.0, false, true},
        {"audio of no known rate", clipLayout(0, false, false, true, 1024), false, 0, 0,
         static_cast<double>(59.94006f), false, true},
    };
    int n = 0;
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = clip("p" + std::to_string(n++) + ".oxm", c.layout, 1);
        // Every flag starts opposite to what is expected, and fielded starts false, so a flag left
        // unwritten fails the checks.
        bool video = !c.hasVideo, fielded = false, key = !c.hasKey, audio = !c.hasAudio;
        uint32_t w = 1, h = 1, rate = 1;
        double fps = 0;
        ASSERT_TRUE(GetOxmProperties(path.c_str(), &video, &w, &h, &fps, &fielded, &key, &audio, &rate));
        EXPECT_EQ(video, c.hasVideo);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(fps, c.fps);
        EXPECT_TRUE(fielded);
        EXPECT_EQ(key, c.hasKey);
        EXPECT_EQ(audio, c.hasAudio);
        // The rate is 48000 whenever audio is present, including the chunk of no known rate, and 0
        // otherwise.
        EXPECT_EQ(rate, c.hasAudio ? 48000u : 0u);
        int32_t rw = -1, rh = -1;
        ASSERT_TRUE(GetOxmResolution(path.c_str(), &rw, &rh));
        EXPECT_EQ(rw, static_cast<int32_t>(c.width));
        EXPECT_EQ(rh, static_cast<int32_t>(c.height));
        // Out-parameters that are not given are skipped.
        EXPECT_TRUE(GetOxmProperties(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr));
        // With every out-parameter null, both calls still succeed.
        EXPECT_TRUE(GetOxmResolution(path.c_str(), nullptr, nullptr));
    }
}

TEST_F(FlatTest, CountsAndCutting) {
    const std::string withAudio = clip("counted.oxm", clipLayout(243, true, false, true), 3);
    const std::string silent = clip("silent.oxm", clipLayout(243, true, false, false), 3);
    EXPECT_EQ(ReadOxmNumberOfFrames(withAudio.c_str()), 3u);
    // Three frames of 1601, 1601 and 1602 samples give 4804.
    EXPECT_EQ(ReadOxmNumberOfSamples(withAudio.c_str()), 1601u + 1601u + 1602u);
    EXPECT_EQ(ReadOxmNumberOfFrames(silent.c_str()), 3u);
    EXPECT_EQ(ReadOxmNumberOfSamples(silent.c_str()), 0u);

    const ClipLayout layout = clipLayout(243, true, false, false);
    EXPECT_TRUE(CutOxmFile(silent.c_str(), 1));
    // After cutting to one frame, the file is the data start plus one record.
    EXPECT_EQ(oxmtest::fileSizeOf(silent), layout.dataStart + layout.recordSize());
    // A fresh open counts what the file holds now.
    ASSERT_TRUE(CloseOxmFile(silent.c_str()));
    // After the cut and the fresh open, the count is 1.
    EXPECT_EQ(ReadOxmNumberOfFrames(silent.c_str()), 1u);
}

// On POSIX "take.oxm" and "TAKE.oxm" are two files: each name reaches its
// own clip, a write by one name never lands in the other, and a spelling
// that names no file opens nothing.
TEST_F(FlatTest, NamesThatDifferInLetterCaseAreDifferentClips) {
    const ClipLayout small = clipLayout(243, true, false, true);
    // The two clips differ in height (243 against 288) and in frame count (2 against 3), so each
    // name's answers show which file it reached.
    const ClipLayout large = clipLayout(288, true, false, true, oxmtest::kAudio625);
    const std::string lower = clip("take.oxm", small, 2);
    const std::string upper = clip("TAKE.oxm", large, 3);
    // Whole-file snapshot of TAKE.oxm, compared byte for byte after the write through the other
    // name.
    const std::vector<uint8_t> upperBytes = oxmtest::readWholeFile(upper);
    EXPECT_EQ(ReadOxmNumberOfFrames(lower.c_str()), 2u);
    EXPECT_EQ(ReadOxmNumberOfFrames(upper.c_str()), 3u);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(GetOxmProperties(lower.c_str(), nullptr, &width, &height, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(height, 243u);
    ASSERT_TRUE(GetOxmProperties(upper.c_str(), nullptr, &width, &height, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(height, 288u);

    std::vector<uint8_t> field(oxmtest::kVideo243, 0x42);
    // Writes frame 5 of the two-frame lower clip, expecting success; the library's last error text
    // is printed if it fails.
    EXPECT_TRUE(WriteOxmFile(lower.c_str(), 5, field.data(), nullptr, nullptr, nullptr, nullptr, false))
        << OxmLib_LastError();
    EXPECT_TRUE(oxmtest::readWholeFile(upper) == upperBytes) << "a write by one name changed the other file";
    EXPECT_EQ(ReadOxmNumberOfFrames(upper.c_str()), 3u);

    const std::string other = dir.file("Take.oxm");
    // "Take.oxm" names no file: the count is 0, no file is created, and closing fails because
    // nothing is cached under that name.
    EXPECT_EQ(ReadOxmNumberOfFrames(remember(other)), 0u);
    EXPECT_FALSE(fileExists(other));
    EXPECT_FALSE(CloseOxmFile(other.c_str()));
    EXPECT_TRUE(CloseOxmFile(lower.c_str()));
    EXPECT_TRUE(CloseOxmFile(upper.c_str()));
}

// The victims the library will pick, by replaying the unseeded generator
// from a seed the test sets.
std::vector<int> victimsAfterSeed(unsigned seed, int count) {
    // rand() & 15 keeps values 0 to 15, one per slot of the sixteen the tests expect.
    std::srand(seed);
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(std::rand() & 15);
    // Reseeding means the next rand() calls, made by the library, give the values in v in order.
    std::srand(seed);
    return v;
}

TEST_F(FlatTest, RelativeAndAbsoluteFormsOfOnePathAreTwoEntries) {
    // The clip is recorded by its absolute path.
    const std::string path = clip("twice.oxm", clipLayout(0, false, false, true), 1);
    // Work from the clip's own folder, so the relative form is the bare name.
    char* cwd = ::getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    const std::string previous = cwd;
    std::free(cwd);
    // The clip's folder is its path up to the last '/'.
    const std::string folder = path.substr(0, path.rfind('/'));
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    // The destructor returns to the previous working directory even when an ASSERT leaves the test
    // early.
    struct Restore {
        std::string to;
        ~Restore() { (void)::chdir(to.c_str()); }
    } restore{previous};
    // The relative form is the bare file name, taken after the folder and its '/'.
    const char* relative = remember(path.substr(folder.size() + 1));

    // A seed whose first two victims differ, so the second open cannot
    // evict the first.
    unsigned seed = 1;
    while (victimsAfterSeed(seed, 2)[0] == victimsAfterSeed(seed, 2)[1]) ++seed;
    // Drawing zero values only reseeds, so the library's next two picks are the two differing
    // victims.
    victimsAfterSeed(seed, 0);

    const int closed = oxmtest::openDescriptorCount();
    ASSERT_EQ(ReadOxmNumberOfFrames(path.c_str()), 1u);
    ASSERT_EQ(ReadOxmNumberOfFrames(relative), 1u);
    // A clip keeps one descriptor on POSIX, a buffered and an unbuffered
    // handle on Windows.
#ifdef _WIN32
    constexpr int kPerClip = 2;
#else
    constexpr int kPerClip = 1;
#endif
    // On POSIX the two forms add 2 descriptors, one clip object each.
    EXPECT_EQ(oxmtest::openDescriptorCount() - closed, 2 * kPerClip) << "a clip object for each form";
    EXPECT_TRUE(CloseOxmFile(relative));
    EXPECT_TRUE(CloseOxmFile(path.c_str()));
    // Closing both forms brings the count back to where it started.
    EXPECT_EQ(oxmtest::openDescriptorCount(), closed);
}

TEST_F(FlatTest, SeventeenFilesLeaveAtMostSixteenOpenAndEvictedOnesReopen) {
    const ClipLayout layout = clipLayout(0, false, false, true);
    std::vector<std::string> paths;
    // The frame counts cycle 1, 2, 3; for example many4 has 1 + 4 % 3 = 2 frames.
    for (int i = 0; i < 17; ++i) paths.push_back(clip("many" + std::to_string(i) + ".oxm", layout, 1 + i % 3));
    const int base = oxmtest::openDescriptorCount();
    PoolBuffer sound(oxmtest::kAudio525);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 17; ++i) {
            SCOPED_TRACE(paths[i]);
            ASSERT_EQ(ReadOxmNumberOfFrames(paths[i].c_str()), 1u + i % 3);
            // Only the sound of frame 0 is read, so an evicted clip has to be reopened to answer.
            ASSERT_TRUE(ReadOxmFile(paths[i].c_str(), 0, nullptr, nullptr, nullptr, nullptr, sound.get(), false));
            EXPECT_EQ(sound.bytesHeld(), expectedChunk(layout, 0, 0));
            // Two descriptors a clip.
            EXPECT_LE(oxmtest::openDescriptorCount() - base, 32);
        }
    }
    int open = 0;
    // Only clips still cached close with true, so the sum is the number left open.
    for (const std::string& p : paths) open += CloseOxmFile(p.c_str()) ? 1 : 0;
    EXPECT_GE(open, 1);
    EXPECT_LE(open, 16);
    EXPECT_EQ(oxmtest::openDescriptorCount(), base);
}

TEST_F(FlatTest, ANameThatFailsToOpenStillCostsTheRandomVictimItsSlot) {
    oxmtest::writeWholeFile(dir.file("notes.txt"), {'n', 'o', 't', ' ', 'a', ' ', 'c', 'l', 'i', 'p'});
    ClipLayout wrongVersion = clipLayout(0, false, false, true);
    wrongVersion.version = 7;
    oxmtest::writeClip(dir.file("bad.oxm"), wrongVersion, 1);
    const std::string good = clip("good.oxm", clipLayout(0, false, false, true), 1);

    for (const char* bad : {"notes.txt", "bad.oxm"}) {
        SCOPED_TRACE(bad);
        const char* badName = remember(dir.file(bad));
        // The good clip is closed first, so its next open is fresh and draws victims[0]; the
        // result is ignored.
        CloseOxmFile(good.c_str());
        const int closed = oxmtest::openDescriptorCount();
        // Seeds the generator with 1234; the library's picks follow this list.
        const std::vector<int> victims = victimsAfterSeed(1234, 64);
        ASSERT_EQ(ReadOxmNumberOfFrames(good.c_str()), 1u);  // lands in victims[0]
        const int open = oxmtest::openDescriptorCount();
        ASSERT_GT(open, closed);
        // The first later draw equal to victims[0]. For example, with victims 5, 9, 2, 5 the loop
        // makes two failed reads that leave the count, and the third failed read takes the good
        // clip's slot.
        const auto hit = std::find(victims.begin() + 1, victims.end(), victims[0]);
        ASSERT_NE(hit, victims.end());
        // Each earlier failed open takes some other slot, so the descriptor count stays at `open`.
        for (auto v = victims.begin() + 1; v != hit; ++v) {
            EXPECT_FALSE(ReadOxmFile(badName, 0, nullptr, nullptr, nullptr, nullptr, nullptr, false));
            EXPECT_EQ(oxmtest::openDescriptorCount(), open) << "another slot was taken, not the clip's";
        }
        EXPECT_FALSE(ReadOxmFile(badName, 0, nullptr, nullptr, nullptr, nullptr, nullptr, false));
        EXPECT_EQ(oxmtest::openDescriptorCount(), closed) << "the clip's slot went to the failed open";
        // The good clip was evicted by the failed open, so closing it fails.
        EXPECT_FALSE(CloseOxmFile(good.c_str()));
    }
}

// A 24-bit bitmap of `width` x `height` grey pixels, laid out by hand.
std::vector<uint8_t> tinyBitmap(uint32_t width, uint32_t height) {
    // Rows are padded to a multiple of 4 bytes: a width of 6 gives 18 bytes, padded to 20.
    const uint32_t row = (width * 3 + 3) / 4 * 4;
    // 54 bytes of headers, a 14-byte file header and a 40-byte info header, come before the
    // pixels; 6 by 4 gives 54 + 80 = 134 bytes.
    const uint32_t size = 54 + row * height;
    // Every pixel byte is 0x80; the header bytes are overwritten below.
    std::vector<uint8_t> out(size, 0x80);
    // Writes v little-endian into `bytes` bytes starting at `at`.
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    // In order: file size, reserved, pixel offset 54, info header size 40, width, height, 1 plane,
    // 24 bits per pixel, no compression, image size, 2835 for both resolutions, and zero colour
    // counts.
    put(2, size, 4);
    put(6, 0, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(30, 0, 4);
    put(34, row * height, 4);
    put(38, 2835, 4);
    put(42, 2835, 4);
    put(46, 0, 4);
    put(50, 0, 4);
    return out;
}

TEST_F(FlatTest, AStillIsAOneFrameClipThatRefusesWritingCuttingAndAudio) {
    const char* still = remember(dir.file("grey.bmp"));
    oxmtest::writeWholeFile(still, tinyBitmap(6, 4));
    const std::vector<uint8_t> before = oxmtest::readWholeFile(still);

    bool video = false, fielded = true, key = true, audio = true;
    uint32_t w = 0, h = 0, rate = 1;
    double fps = 0;
    // The bitmap opens as a clip with video, its own width and height, 1 fps, no fields, key or
    // audio, and a rate of 0.
    ASSERT_TRUE(GetOxmProperties(still, &video, &w, &h, &fps, &fielded, &key, &audio, &rate));
    EXPECT_TRUE(video);
    EXPECT_EQ(w, 6u);
    EXPECT_EQ(h, 4u);
    EXPECT_EQ(fps, 1.0);
    EXPECT_FALSE(fielded || key || audio);
    EXPECT_EQ(rate, 0u);
    EXPECT_EQ(ReadOxmNumberOfFrames(still), 1u);
    EXPECT_EQ(ReadOxmNumberOfSamples(still), 0u);

    PoolBuffer picture(4096), other(4096);
    std::memset(picture.get(), 0, picture.size());
    // Any frame number, here 1000, still reads the one picture.
    EXPECT_TRUE(ReadOxmFile(still, 1000, picture.get(), nullptr, nullptr, nullptr, nullptr, false));
    // The first 6*4*2 = 48 bytes must not all stay zero after the read.
    EXPECT_FALSE(std::all_of(picture.get(), picture.get() + 6 * 4 * 2, [](uint8_t v) { return v == 0; }));
    // A buffer in a second role makes the read fail.
    EXPECT_FALSE(ReadOxmFile(still, 0, picture.get(), other.get(), nullptr, nullptr, nullptr, false));

    EXPECT_FALSE(WriteOxmFile(still, 0, picture.get(), nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_FALSE(WriteOxmFile(still, 0, nullptr, nullptr, nullptr, nullptr, other.get(), false));
    EXPECT_FALSE(CutOxmFile(still, 0));
    auto* s16 = reinterpret_cast<int16_t*>(other.get());
    auto* s32 = reinterpret_cast<int32_t*>(other.get());
    EXPECT_FALSE(ReadOxmAudio_16(still, 0, 1, s16));
    EXPECT_FALSE(ReadOxmAudio_32(still, 0, 1, s32));
    EXPECT_FALSE(WriteOxmAudio_16(still, 0, 1, s16));
    EXPECT_FALSE(WriteOxmAudio_32(still, 0, 1, s32));
    // None of the refused calls changed the bitmap's bytes.
    EXPECT_EQ(oxmtest::readWholeFile(still), before);
}

TEST_F(FlatTest, AStillWhoseFileVanishedRaisesOutOfTheCallAndLeavesTheCacheUsable) {
    const char* still = remember(dir.file("gone.bmp"));
    oxmtest::writeWholeFile(still, tinyBitmap(4, 2));
    const std::string other = clip("other.oxm", clipLayout(0, false, false, true), 2);
    int32_t w = 0, h = 0;
    // Opens and caches the still before its file is removed.
    ASSERT_TRUE(GetOxmResolution(still, &w, &h));
    ASSERT_EQ(::unlink(still), 0);
    PoolBuffer picture(4096);
    // The read is expected to throw a const char*, which EXPECT_THROW catches.
    EXPECT_THROW(ReadOxmFile(still, 0, picture.get(), nullptr, nullptr, nullptr, nullptr, false), const char*);
    // Neither lock stayed held: another thread gets through both (the
    // still's entry is found under the cache lock, then used under its own).
    // Only the still is named there: a miss would evict a random slot, and a
    // new thread's first random number is the same as this thread's first
    // where each thread has its own (Windows), so the still could go.
    auto next = std::async(std::launch::async,
                           [&] { return GetOxmResolution(still, &w, &h) && CloseOxmFile(still); });
    // Waits at most 30 seconds, so a lock left held fails the test instead of hanging it.
    ASSERT_EQ(next.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "a lock stayed held";
    EXPECT_TRUE(next.get()) << OxmLib_LastError();
    // A clip opened after the throw still counts its 2 frames, so the cache still works.
    EXPECT_EQ(ReadOxmNumberOfFrames(other.c_str()), 2u) << "the cache opens other clips";
}

}  // namespace
