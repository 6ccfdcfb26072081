// Read-ahead while other threads close, cut and rewrite the same clips. Each
// reader checks every frame it was given against the fixture's bytes; a
// frame the cut removed may fail, but none may come back wrong, and nothing
// may crash, hang or race (the ThreadSanitizer build runs this).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OxmFile.h"
#include "flat_fixture.h"
#include "temp_dir.h"

namespace {

using flattest::clipLayout;
using flattest::expectedChunk;
using flattest::PoolBuffer;

// Six frames per clip: the cutter cuts each clip to 3 frames and writes 3 to 5 back, so frames 3,
// 4 and 5 are the ones that can vanish under a reader.
constexpr uint32_t kFrames = 6;
// Each reader passes over all frames 12 times, switching the read-ahead depth between 1 and 2 (1 +
// round % 2) from round to round.
constexpr int kRounds = 12;

// The parts a reader asks for: video field 1 and audio.
struct Parts {
    // Descriptors 0 and 4 of the layout give the chunk sizes of the two parts a reader asks for.
    explicit Parts(const oxmtest::ClipLayout& layout)
        : video(layout.descriptors[0].chunkSize), audio(layout.descriptors[4].chunkSize) {}
    PoolBuffer video;
    PoolBuffer audio;
};

// True only when both buffers hold exactly the fixture's bytes for `frame`, so a frame kept from
// before a cut, or another frame's bytes, fails it.
bool holdsFrame(const oxmtest::ClipLayout& layout, const Parts& p, uint32_t frame) {
    return p.video.bytesHeld() == expectedChunk(layout, 0, frame) && p.audio.bytesHeld() == expectedChunk(layout, 4, frame);
}

// Puts the frames a cut removed back, with the bytes they had.
void rewrite(const char* name, const oxmtest::ClipLayout& layout, uint32_t from) {
    // One buffer for each of the five parts, made once and refilled for every frame.
    std::vector<std::unique_ptr<PoolBuffer>> parts;
    for (size_t d = 0; d < 5; ++d) parts.push_back(std::make_unique<PoolBuffer>(layout.descriptors[d].chunkSize));
    // With from = 3 and kFrames = 6 this writes frames 3, 4 and 5, so the clip again holds exactly
    // what writeClip gave it, and a reader that gets a frame sees the same bytes before and after.
    for (uint32_t f = from; f < kFrames; ++f) {
        for (size_t d = 0; d < 5; ++d) {
            const std::vector<uint8_t> bytes = expectedChunk(layout, d, f);
            std::copy(bytes.begin(), bytes.end(), parts[d]->get());
        }
        WriteOxmFile(name, f, parts[0]->get(), parts[1]->get(), parts[2]->get(), parts[3]->get(), parts[4]->get(),
                     false);
    }
}

// Three readers, one closer and one cutter all run on the same two clips at once.
TEST(ReadAheadConcurrency, FlatReadersWithClosesAndCutsOnOtherThreads) {
    oxmtest::TempDir dir;
    const oxmtest::ClipLayout layout = clipLayout(240, true, true, true);
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
        names.push_back(dir.file("clip" + std::to_string(i) + ".oxm"));
        oxmtest::writeClip(names.back(), layout, kFrames);
    }
    std::atomic<int> wrong{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // The readers share the clips as r % 2 picks them: readers 0 and 2 read clip0 and reader 1
    // reads clip1.
    for (int r = 0; r < 3; ++r) {
        threads.emplace_back([&, r] {
            Parts parts(layout);
            // The pointer stays valid because `names` is not changed once the threads start.
            const char* name = names[r % names.size()].c_str();
            for (int round = 0; round < kRounds; ++round) {
                SetOxmReadAhead(name, 1 + round % 2);
                for (uint32_t f = 0; f < kFrames; ++f) {
                    // A failed read counts for nothing, since a cut may have removed the frame;
                    // only a read that succeeds with the wrong bytes counts as wrong.
                    if (ReadOxmFile(name, f, parts.video.get(), nullptr, nullptr, nullptr, parts.audio.get(), false) &&
                        !holdsFrame(layout, parts, f)) {
                        ++wrong;
                    }
                }
            }
        });
    }
    // Closes both clips again and again, so the cached entries and their read-ahead go away while
    // readers are using them.
    threads.emplace_back([&] {
        while (!stop.load()) {
            for (const std::string& name : names) CloseOxmFile(name.c_str());
            std::this_thread::yield();
        }
    });
    // Cuts each clip to 3 frames and restores it, so frames 3 to 5 appear and vanish while the
    // readers run.
    threads.emplace_back([&] {
        while (!stop.load()) {
            for (const std::string& name : names) {
                CutOxmFile(name.c_str(), 3);
                rewrite(name.c_str(), layout, 3);
            }
        }
    });
    // The readers are threads 0 to 2. They are joined before `stop` is set, so the closer and
    // cutter (threads 3 and 4) run for the whole of the reading.
    for (int r = 0; r < 3; ++r) threads[r].join();
    stop = true;
    for (size_t t = 3; t < threads.size(); ++t) threads[t].join();
    EXPECT_EQ(wrong.load(), 0);
    // Leaves no cached entry for these names once the test is done.
    for (const std::string& name : names) CloseOxmFile(name.c_str());
}

// Class objects: one reads ahead while its copies cut the file and go away on
// other threads.
TEST(ReadAheadConcurrency, ObjectReadsAheadWhileCopiesCutAndClose) {
    oxmtest::TempDir dir;
    const oxmtest::ClipLayout layout = clipLayout(240, true, true, true);
    const std::string name = dir.file("object.oxm");
    oxmtest::writeClip(name, layout, kFrames);
    OxmFile clip(name.c_str());
    ASSERT_TRUE(OxmFile_SetReadAhead(clip, 2));
    std::atomic<int> wrong{0};
    std::atomic<bool> stop{false};
    // The only thread reading through `clip`, at depth 2. It sets `stop` when it is done, which
    // ends the other two threads.
    std::thread reader([&] {
        Parts parts(layout);
        for (int round = 0; round < kRounds; ++round) {
            for (uint32_t f = 0; f < kFrames; ++f) {
                bool v = false, a = false;
                clip.ReadData(f, parts.video.get(), &v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              parts.audio.get(), &a);
                if (v && a && !holdsFrame(layout, parts, f)) ++wrong;
            }
        }
        stop = true;
    });
    // Copies are made here: a copy reads its source, which the reader uses.
    OxmFile copy(clip);
    OxmFile source(clip);
    // Copies are made on this thread before the cutter and closer start. The cutter works through
    // `copy`, cutting to 3 frames and writing parts 0, 1 and 4 of frames 3 to 5 back.
    std::thread cutter([&] {
        while (!stop.load()) {
            copy.CutOxm(3);
            std::vector<std::unique_ptr<PoolBuffer>> parts;
            for (size_t d = 0; d < 5; ++d) parts.push_back(std::make_unique<PoolBuffer>(layout.descriptors[d].chunkSize));
            for (uint32_t f = 3; f < kFrames; ++f) {
                for (size_t d = 0; d < 5; ++d) {
                    const std::vector<uint8_t> bytes = expectedChunk(layout, d, f);
                    std::copy(bytes.begin(), bytes.end(), parts[d]->get());
                }
                copy.WriteData(f, parts[0]->get(), nullptr, parts[1]->get(), nullptr, nullptr, nullptr, nullptr,
                               nullptr, parts[4]->get(), nullptr);
            }
        }
    });
    // Makes and destroys copies of `source`, each setting its own read-ahead, while the reader is
    // still reading the file.
    std::thread closer([&] {
        while (!stop.load()) {
            OxmFile passing(source);
            OxmFile_SetReadAhead(passing, 1);
        }
    });
    // The reader is joined first; it sets `stop`, and only then can the other two loops end.
    reader.join();
    cutter.join();
    closer.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
