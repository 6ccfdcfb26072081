// Many threads on many clips at once through the flat interface: frame and
// audio reads and writes, property queries, closes, and the evictions and
// reopens that 24 files in 16 slots force. Each thread writes only its own
// files, into frames nobody else touches, so every byte read has a known
// expected value.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "flat_fixture.h"
#include "temp_dir.h"

namespace {

using flattest::PoolBuffer;

// Thread t owns files 2t and 2t+1, so the 12 threads share 24 files and no two threads write the
// same file.
constexpr int kThreads = 12;
constexpr int kFilesPerThread = 2;
constexpr int kFiles = kThreads * kFilesPerThread;
constexpr uint32_t kFrames = 3;        // 0: read by all; 1: owner's frame writes; 2: owner's audio writes
// Samples per audio call; the sample buffers hold 2 * kAudioRun values because two channels are
// interleaved, as case 4 checks.
constexpr uint32_t kAudioRun = 100;
// A fixed amount of work, so that a slow machine checks as much as a fast
// one; the watchdog only ends a hung run (the work takes seconds).
constexpr long kOperationsPerThread = 600;
constexpr auto kWatchdog = std::chrono::seconds(300);

// One per thread; paths and layout are shared read-only, and faults are kept per worker so
// recording them needs no lock.
struct Worker {
    const std::vector<std::string>* paths;
    const oxmtest::ClipLayout* layout;
    int index;
    std::vector<std::string> faults;
    long operations = 0;

    // Stops at 20 messages so that a fault repeated over hundreds of operations does not flood the
    // report.
    void fail(const std::string& what) {
        if (faults.size() < 20) faults.push_back(what);
    }

    void run() {
        // Each thread gets a distinct fixed seed, so runs repeat: thread 0 uses seed 1 and thread
        // 1 uses 7920.
        std::mt19937 random(static_cast<uint32_t>(index) * 7919u + 1u);
        const uint32_t videoBytes = layout->descriptors[0].chunkSize;
        const uint32_t audioBytes = layout->descriptors[1].chunkSize;
        // `written` is kept apart from `video` so that a read-back is compared against the exact
        // bytes that were sent.
        PoolBuffer video(videoBytes), sound(audioBytes), written(videoBytes);
        const std::vector<uint8_t> video0 = flattest::expectedChunk(*layout, 0, 0);
        const std::vector<uint8_t> audio0 = flattest::expectedChunk(*layout, 1, 0);
        std::vector<int32_t> samples(2 * kAudioRun), back(2 * kAudioRun);
        std::vector<int16_t> samples16(2 * kAudioRun), back16(2 * kAudioRun);
        uint32_t round = 0;
        while (operations < kOperationsPerThread) {
            ++round;
            ++operations;
            // `any` is drawn from all 24 files; `mine` is one of the caller's two files, for
            // example file 10 or 11 for thread 5.
            const std::string& any = (*paths)[random() % kFiles];
            const std::string& mine = (*paths)[index * kFilesPerThread + random() % kFilesPerThread];
            switch (random() % 7) {
                case 0: {  // frame 0 of any file, as the fixture wrote it
                    // Frame 0 is never written by any thread, so both its video and its audio must
                    // always match the fixture's bytes.
                    if (!ReadOxmFile(any.c_str(), 0, video.get(), nullptr, nullptr, nullptr, sound.get(), false))
                        fail("read frame 0 of " + any);
                    else if (std::memcmp(video.get(), video0.data(), videoBytes) != 0 ||
                             std::memcmp(sound.get(), audio0.data(), audioBytes) != 0)
                        fail("frame 0 of " + any + " differs");
                    break;
                }
                case 1: {  // a frame of our own, written and read back
                    // The pattern depends on round and index, so a read that returns an earlier
                    // write differs. For example, k = 1 in round 4 of thread 2 gives 3 + 4 + 2 =
                    // 9.
                    for (uint32_t k = 0; k < videoBytes; ++k) written.get()[k] = static_cast<uint8_t>(k * 3 + round + index);
                    if (!WriteOxmFile(mine.c_str(), 1, written.get(), nullptr, nullptr, nullptr, nullptr, false)) {
                        fail("write frame 1 of " + mine);
                        break;
                    }
                    // Clearing the buffer first keeps bytes left from an earlier read from passing
                    // for the data just written.
                    std::memset(video.get(), 0, videoBytes);
                    if (!ReadOxmFile(mine.c_str(), 1, video.get(), nullptr, nullptr, nullptr, nullptr, false) ||
                        std::memcmp(video.get(), written.get(), videoBytes) != 0)
                        fail("frame 1 of " + mine + " did not read back");
                    break;
                }
                case 2: {  // 32-bit samples of our own in frame 2
                    // Frame 2 starts at sample 3202, so runs start between 3212 and 3261 and end
                    // by 3361. This stays below the 16-bit runs in case 3, which start at 3502 or
                    // later.
                    const uint64_t first = flattest::firstSampleOf(2) + 10 + round % 50;
                    for (uint32_t i = 0; i < 2 * kAudioRun; ++i) samples[i] = static_cast<int32_t>(i * 65537u + round * 977u + index);
                    if (!WriteOxmAudio_32(mine.c_str(), first, kAudioRun, samples.data()) ||
                        !ReadOxmAudio_32(mine.c_str(), first, kAudioRun, back.data()) || back != samples)
                        fail("32-bit samples of " + mine + " did not read back");
                    break;
                }
                case 3: {  // 16-bit samples of our own in frame 2
                    const uint64_t first = flattest::firstSampleOf(2) + 300 + round % 50;
                    for (uint32_t i = 0; i < 2 * kAudioRun; ++i) samples16[i] = static_cast<int16_t>(i * 31 - round - index);
                    if (!WriteOxmAudio_16(mine.c_str(), first, kAudioRun, samples16.data()) ||
                        !ReadOxmAudio_16(mine.c_str(), first, kAudioRun, back16.data()) || back16 != samples16)
                        fail("16-bit samples of " + mine + " did not read back");
                    break;
                }
                case 4: {  // samples of frame 0 of any file
                    // A start below 1500 plus a run of 100 stays inside frame 0's 1601 samples,
                    // which nobody writes.
                    const uint64_t first = random() % 1500;
                    if (!ReadOxmAudio_32(any.c_str(), first, kAudioRun, back.data())) {
                        fail("read samples of " + any);
                        break;
                    }
                    for (uint32_t i = 0; i < kAudioRun; ++i) {
                        if (back[2 * i] != oxmtest::sampleValue(first + i, 0) ||
                            back[2 * i + 1] != oxmtest::sampleValue(first + i, 1)) {
                            fail("sample " + std::to_string(first + i) + " of " + any);
                            // This leaves only the sample loop, so a bad run records one fault and
                            // not one per sample.
                            break;
                        }
                    }
                    break;
                }
                case 5: {  // properties and counts of any file
                    // Each flag starts at the value the check rejects, `key` included, so a call
                    // that leaves a flag untouched is reported.
                    bool hasVideo = false, fielded = false, key = true, audio = false;
                    uint32_t w = 0, h = 0, rate = 0;
                    double fps = 0;
                    if (!GetOxmProperties(any.c_str(), &hasVideo, &w, &h, &fps, &fielded, &key, &audio, &rate) ||
                        !hasVideo || w != 720 || h != 240 || fps != 60000.0 / 1001.0 || !fielded || key || !audio ||
                        rate != 48000 || ReadOxmNumberOfFrames(any.c_str()) != kFrames)
                        fail("properties of " + any);
                    break;
                }
                case 6:  // closing any file, busy or not; it may be closed already
                    // The result is ignored; another thread may still use the file, and the next
                    // call on it opens it again.
                    CloseOxmFile(any.c_str());
                    break;
            }
        }
    }
};

TEST(FlatConcurrency, ManyThreadsOnManyClipsSeeOnlyWhatWasWritten) {
    oxmtest::TempDir dir;
    oxmtest::ClipLayout layout;
    layout.descriptors = {oxmtest::videoField(240), oxmtest::audioStream()};
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(dir.file("clip" + std::to_string(i) + ".oxm"));
        oxmtest::writeClip(paths.back(), layout, kFrames);
    }
    // The count is taken after the fixtures are written, so the final check shows that closes and
    // evictions left no descriptor open.
    const int descriptorsBefore = oxmtest::openDescriptorCount();

    // The vector is sized before any thread starts, so each thread's reference to its worker stays
    // valid.
    std::vector<Worker> workers(kThreads);
    std::mutex doneLock;
    std::condition_variable doneSignal;
    int finished = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        workers[t].paths = &paths;
        workers[t].layout = &layout;
        workers[t].index = t;
        threads.emplace_back([&, t] {
            workers[t].run();
            std::lock_guard<std::mutex> guard(doneLock);
            ++finished;
            doneSignal.notify_all();
        });
    }
    {
        std::unique_lock<std::mutex> wait(doneLock);
        // On timeout the process exits at once. Returning instead would destroy joinable threads
        // that still use this frame's locals.
        if (!doneSignal.wait_for(wait, kWatchdog, [&] { return finished == kThreads; })) {
            std::fprintf(stderr, "flat calls hung: %d of %d threads finished\n", finished, kThreads);
            std::_Exit(1);
        }
    }
    for (std::thread& t : threads) t.join();

    // Faults are reported only after every thread has joined, so no worker is still adding to its
    // list.
    for (const Worker& w : workers) {
        for (const std::string& f : w.faults) ADD_FAILURE() << "thread " << w.index << ": " << f;
    }
    // Every clip is closed before the descriptor count is compared.
    for (const std::string& p : paths) CloseOxmFile(p.c_str());
    EXPECT_EQ(oxmtest::openDescriptorCount(), descriptorsBefore);
}

TEST(FlatConcurrency, PoolHandsEachBufferToOneCallerAtATime) {
    std::vector<std::thread> threads;
    std::atomic<int> clashes{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // `round` advances on every pass, refused allocations included, so each thread makes
            // exactly 2000 attempts. Sizes cycle through one to four pages, shifted by thread.
            for (uint32_t round = 0; round < 2000;) {
                const uint32_t size = 4096u * (1 + (round++ + t) % 4);
                auto* p = static_cast<uint8_t*>(OxmLib_Malloc(size));
                // A refused allocation is counted as a clash, and the loop then moves on.
                if (p == nullptr) {
                    ++clashes;
                    continue;
                }
                // The high nibble is the thread number, so marks from different threads never
                // match; for example, thread 7 uses 112 to 127.
                const uint8_t mark = static_cast<uint8_t>(t * 16 + round % 16);
                std::memset(p, mark, size);
                // Yielding between fill and check gives another thread the chance to be handed the
                // same buffer, which would overwrite the mark.
                std::this_thread::yield();
                // Every 512th byte is sampled; a buffer shared with another thread would show that
                // thread's mark there.
                for (uint32_t i = 0; i < size; i += 512) {
                    if (p[i] != mark) {
                        ++clashes;
                        break;
                    }
                }
                OxmLib_Free(p);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(clashes.load(), 0);
}

}  // namespace
