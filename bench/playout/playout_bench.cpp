// A playout server's load: N streams, one thread and one clip object each,
// reading 625-line frames with key and sound, paced at 25 frames a second
// (or as fast as they can), for a fixed time per run. Modes:
//   loop   one ReadData per part, one after another: the old way of moving
//          a frame's five chunks, each waited for before the next
//   vector OXM_DISABLE_IO_URING=1: one vectored read per run of adjacent chunks
//   batch  one ReadData: the frame's chunks in flight together
//   ahead1, ahead2, ahead8  batch with read-ahead of one, two or eight frames
//   flight8 eight frames in flight in the stream's own buffers
//          (OxmFile_SubmitRead / OxmFile_WaitRead): each wait takes the
//          oldest and submits the frame eight after it
// Paced figures: frames a second, median and 99th-percentile wait for a
// frame (from the call to its return), late frames (done more than 40 ms
// after their slot), and the slowest stream's frames a second. Unpaced:
// frames a second and CPU time per frame (user + system of the whole
// process, kernel workers included, over the frames read). fio reads the
// same files with the same record size at queue depth 1, 2, 8 and 32
// beside it, when it is installed. Beside the CPU per frame of read-ahead
// it prints what copying a record out of memory costs with 8 threads at it,
// the part of read-ahead's cost that reads do not explain. Before the runs
// it prints the open flags of a clip object's descriptors (whether its
// reads bypass the page cache); each clip is dropped from the page cache
// once written, so that the first pass of a buffered reader is not served
// from memory.
//
// Each of the first 32 streams reads a clip of its own (more streams share
// them), round and round from a different start per stream. The clips are
// small by default, 24 frames (30 MB) each, to spare a shared disk, and are
// deleted at the end; a disk that caches them below the system then serves
// them faster than it would a playout server's library. The environment
// changes that:
//   OXM_PLAYOUT_FRAMES=N  frames in each clip (250 makes 32 clips of 315 MB)
//   OXM_PLAYOUT_CLIPS=N   clips (default 32)
//   OXM_PLAYOUT_ROUNDS=N  runs of each figure, the modes taking turns; the
//                         median of each figure is reported (default 3), so
//                         that a stall of a shared disk or a burst of work
//                         elsewhere on the machine shifts one run, not the
//                         comparison
//   OXM_PLAYOUT_SHORT=1   one stream unpaced, 8 streams unpaced and 32 paced
//                         only, no sweep: the figures the latency device's
//                         script compares with fio
// OXM_BENCH_MIN_TIME (set by scripts/bench.sh for a quick check) shortens
// every run to a fraction of a second; other arguments are ignored.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <utility>
#include <vector>

#include "OxmFile.h"
#include "clip_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFramePeriod = 0.040;  // 625 lines: 25 frames a second
constexpr int kParts = 5;

enum class Mode { Loop, Vector, Batch, Ahead1, Ahead2, Ahead8, Flight8 };
constexpr int kModes = 7;
constexpr uint32_t kInFlight = 8;
const char* nameOf(Mode m) {
    switch (m) {
        case Mode::Loop: return "loop";
        case Mode::Vector: return "vector";
        case Mode::Batch: return "batch";
        case Mode::Ahead1: return "ahead1";
        case Mode::Ahead2: return "ahead2";
        case Mode::Ahead8: return "ahead8";
        case Mode::Flight8: return "flight8";
    }
    return "?";
}

struct Figures {
    double fps = 0;
    double medianWaitMs = 0;
    double p99WaitMs = 0;
    double latePercent = 0;
    double slowestFps = 0;
    double cpuPerFrameUs = 0;
    uint64_t failed = 0;
    std::string firstFailure;  // the library's reason for the first failed read
};

double cpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

uint32_t aheadOf(Mode m) {
    return m == Mode::Ahead1 ? 1 : m == Mode::Ahead2 ? 2 : m == Mode::Ahead8 ? 8 : 0;
}

struct Stream {
    std::unique_ptr<OxmFile> clip;
    void* parts[kParts] = {};
    // Flight8: the buffers of each frame in flight (the first is `parts`).
    void* flight[kInFlight][kParts] = {};
    OxmFrameBuffers buffers[kInFlight] = {};
    std::vector<double> waits;
    uint64_t frames = 0;
    uint64_t late = 0;
    uint64_t failed = 0;
    std::string firstFailure;
};

// One run: `streams` threads for `seconds`, paced or not.
Figures run(const std::vector<std::string>& files, uint32_t clipFrames, const uint32_t (&sizes)[kParts], Mode mode,
            uint32_t streams, bool paced, double seconds) {
    if (mode == Mode::Vector) {
        setenv("OXM_DISABLE_IO_URING", "1", 1);
    } else {
        unsetenv("OXM_DISABLE_IO_URING");
    }
    std::vector<Stream> all(streams);
    for (uint32_t s = 0; s < streams; ++s) {
        all[s].clip = std::make_unique<OxmFile>(files[s % files.size()].c_str());
        if (aheadOf(mode) != 0) OxmFile_SetReadAhead(*all[s].clip, aheadOf(mode));
        for (int p = 0; p < kParts; ++p) all[s].parts[p] = OxmLib_Malloc(sizes[p]);
        if (mode == Mode::Flight8) {
            for (uint32_t i = 0; i < kInFlight; ++i) {
                OxmFrameBuffers& b = all[s].buffers[i];
                b.size = sizeof b;
                // Buffer order: video 1, video 2, key 1, key 2, as the parts.
                for (int p = 0; p < 4; ++p) {
                    all[s].flight[i][p] = i == 0 ? all[s].parts[p] : OxmLib_Malloc(sizes[p]);
                    b.field[p] = all[s].flight[i][p];
                    b.fieldBytes[p] = sizes[p];
                }
                all[s].flight[i][4] = i == 0 ? all[s].parts[4] : OxmLib_Malloc(sizes[4]);
                b.samples = all[s].flight[i][4];
                b.samplesBytes = sizes[4];
            }
        }
        all[s].waits.reserve(static_cast<size_t>(seconds / kFramePeriod) + 16);
    }
    std::atomic<bool> go{false};
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(50);
    const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const double cpuBefore = cpuSeconds();
    std::vector<std::thread> threads;
    for (uint32_t s = 0; s < streams; ++s) {
        threads.emplace_back([&, s] {
            Stream& st = all[s];
            bool d[kParts];
            // Each stream starts at its own place in its file, staggered in time.
            const uint32_t first = (s / static_cast<uint32_t>(files.size()) * 7 + s) % clipFrames;
            const Clock::time_point begin = start + std::chrono::microseconds(s * 40000 / (streams + 1));
            while (!go.load()) std::this_thread::yield();
            if (mode == Mode::Flight8) {
                for (uint32_t i = 0; i < kInFlight; ++i) {
                    OxmFile_SubmitRead(*st.clip, (first + i) % clipFrames, &st.buffers[i]);
                }
            }
            for (uint64_t k = 0;; ++k) {
                const Clock::time_point slot =
                    begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(k * kFramePeriod));
                if (paced) std::this_thread::sleep_until(slot);
                const Clock::time_point asked = Clock::now();
                if (asked >= end) break;
                const uint32_t frame = static_cast<uint32_t>((first + k) % clipFrames);
                if (mode == Mode::Flight8) {
                    OxmFrameBuffers* got = nullptr;
                    const bool whole = OxmFile_WaitRead(*st.clip, &got, UINT32_MAX);
                    for (bool& one : d) one = whole;
                    if (got != nullptr) OxmFile_SubmitRead(*st.clip, (frame + kInFlight) % clipFrames, got);
                } else if (mode == Mode::Loop) {
                    void* const* p = st.parts;
                    st.clip->ReadData(frame, p[0], &d[0], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
                    st.clip->ReadData(frame, nullptr, nullptr, nullptr, nullptr, p[2], &d[2], nullptr, nullptr, nullptr, nullptr);
                    st.clip->ReadData(frame, nullptr, nullptr, p[1], &d[1], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
                    st.clip->ReadData(frame, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, p[3], &d[3], nullptr, nullptr);
                    st.clip->ReadData(frame, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, p[4], &d[4]);
                } else {
                    st.clip->ReadData(frame, st.parts[0], &d[0], st.parts[1], &d[1], st.parts[2], &d[2], st.parts[3],
                                      &d[3], st.parts[4], &d[4]);
                }
                const Clock::time_point got = Clock::now();
                if (!(d[0] && d[1] && d[2] && d[3] && d[4]) && st.failed++ == 0) st.firstFailure = OxmLib_LastError();
                st.waits.push_back(std::chrono::duration<double, std::milli>(got - asked).count());
                if (paced && got - slot > std::chrono::duration<double>(kFramePeriod)) ++st.late;
                ++st.frames;
            }
        });
    }
    go = true;
    for (std::thread& t : threads) t.join();
    const double cpu = cpuSeconds() - cpuBefore;
    Figures f;
    std::vector<double> waits;
    uint64_t frames = 0, late = 0;
    double slowest = 1e30;
    for (Stream& st : all) {
        waits.insert(waits.end(), st.waits.begin(), st.waits.end());
        frames += st.frames;
        late += st.late;
        f.failed += st.failed;
        if (f.firstFailure.empty()) f.firstFailure = st.firstFailure;
        slowest = std::min(slowest, st.frames / seconds);
        st.clip.reset();  // its reads in flight land before their buffers go
        for (void* p : st.parts) OxmLib_Free(p);
        for (uint32_t i = 1; i < kInFlight; ++i) {
            for (void* p : st.flight[i]) OxmLib_Free(p);
        }
    }
    all.clear();
    std::sort(waits.begin(), waits.end());
    f.fps = frames / seconds;
    if (!waits.empty()) {
        f.medianWaitMs = waits[waits.size() / 2];
        f.p99WaitMs = waits[std::min(waits.size() - 1, waits.size() * 99 / 100)];
    }
    f.latePercent = frames != 0 ? 100.0 * late / frames : 0;
    f.slowestFps = slowest;
    f.cpuPerFrameUs = frames != 0 ? cpu * 1e6 / frames : 0;
    return f;
}

// Each figure's median over the rounds.
Figures medianOf(const std::vector<Figures>& rounds) {
    const auto median = [&](double Figures::*field) {
        std::vector<double> values;
        for (const Figures& f : rounds) values.push_back(f.*field);
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    Figures m;
    m.fps = median(&Figures::fps);
    m.medianWaitMs = median(&Figures::medianWaitMs);
    m.p99WaitMs = median(&Figures::p99WaitMs);
    m.latePercent = median(&Figures::latePercent);
    m.slowestFps = median(&Figures::slowestFps);
    m.cpuPerFrameUs = median(&Figures::cpuPerFrameUs);
    for (const Figures& f : rounds) {
        m.failed += f.failed;
        if (m.firstFailure.empty()) m.firstFailure = f.firstFailure;
    }
    return m;
}

// fio's bandwidth for reading `file` unbuffered in records of `block` bytes
// at queue depth `depth`; 0 when fio is not there or says nothing.
double fioBytesPerSecond(const std::string& file, uint32_t block, int depth, double seconds) {
    char command[1024];
    std::snprintf(command, sizeof command,
                  "fio --name=same-bytes --filename='%s' --readonly --direct=1 --rw=read --bs=%u --iodepth=%d "
                  "--ioengine=io_uring --time_based --runtime=%.1f --output-format=json 2>/dev/null",
                  file.c_str(), block, depth, seconds);
    FILE* pipe = popen(command, "r");
    if (pipe == nullptr) return 0;
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    pclose(pipe);
    const size_t at = out.find("\"bw_bytes\"");
    if (at == std::string::npos) return 0;
    return std::strtod(out.c_str() + out.find(':', at) + 1, nullptr);
}

// A positive count from the environment, else `fallback`.
uint32_t countFromEnvironment(const char* name, uint32_t fallback, uint32_t most) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const unsigned long n = std::strtoul(text, &end, 10);
    if (*end != '\0' || n == 0 || n > most) {
        std::fprintf(stderr, "%s=%s: a count from 1 to %u, please\n", name, text, most);
        std::exit(2);
    }
    return static_cast<uint32_t>(n);
}

// Writing a clip leaves its bytes in the page cache; a reader that goes
// through the cache would then be served from memory, not the device.
void dropFromPageCache(const std::string& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// The open flags (octal, from /proc/self/fdinfo) of this process's
// descriptors of `file`, which the caller keeps open.
std::vector<std::pair<int, unsigned long>> openFlagsOf(const std::string& file) {
    std::vector<std::pair<int, unsigned long>> found;
    char wanted[4096];
    if (realpath(file.c_str(), wanted) == nullptr) return found;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return found;
    while (dirent* e = readdir(fds)) {
        if (e->d_name[0] == '.') continue;
        char target[4096] = {};
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0 || std::strcmp(target, wanted) != 0) continue;
        FILE* info = std::fopen((std::string("/proc/self/fdinfo/") + e->d_name).c_str(), "r");
        if (info == nullptr) continue;
        char line[256];
        while (std::fgets(line, sizeof line, info) != nullptr) {
            unsigned long flags = 0;
            if (std::sscanf(line, "flags: %lo", &flags) == 1) found.emplace_back(std::atoi(e->d_name), flags);
        }
        std::fclose(info);
    }
    closedir(fds);
    return found;
}

// Whether a clip object reading a frame holds its file with O_DIRECT, as its
// descriptors' open flags show. The flag's value is the kernel's on x86-64
// (and most others); the C library's O_DIRECT says the same there.
bool printUnbuffered(const std::string& file, const uint32_t (&sizes)[kParts]) {
    constexpr unsigned long kODirect = 040000;
    OxmFile clip(file.c_str());
    void* parts[kParts];
    bool d[kParts] = {};
    for (int p = 0; p < kParts; ++p) parts[p] = OxmLib_Malloc(sizes[p]);
    clip.ReadData(0, parts[0], &d[0], parts[1], &d[1], parts[2], &d[2], parts[3], &d[3], parts[4], &d[4]);
    bool unbuffered = false;
    std::printf("open flags of a clip object's descriptors (after a frame read):");
    for (const auto& [fd, flags] : openFlagsOf(file)) {
        const bool direct = (flags & kODirect) != 0;
        unbuffered = unbuffered || direct;
        std::printf("  fd %d 0%lo%s", fd, flags, direct ? " O_DIRECT" : " buffered");
    }
    std::printf("\n  reads unbuffered (a descriptor with O_DIRECT): %s\n", unbuffered ? "yes" : "no");
    for (void* p : parts) OxmLib_Free(p);
    return unbuffered;
}

// CPU time per copy of a frame record out of memory the cache no longer
// holds, `threads` copying at once: what read-ahead's copy-out costs a frame
// at that many streams, beside the reads, which the batch pays too.
double copyMicroseconds(uint32_t bytes, uint32_t threads, double seconds) {
    constexpr size_t kSourceBytes = size_t(32) << 20;  // well past a core's share of the cache
    std::vector<double> perCopy(threads, 0);
    std::vector<std::thread> copiers;
    for (uint32_t t = 0; t < threads; ++t) {
        copiers.emplace_back([&, t] {
            std::vector<unsigned char> from(kSourceBytes, 1), to(bytes, 0);
            const auto threadCpu = [] {
                timespec now{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
                return now.tv_sec + now.tv_nsec / 1e9;
            };
            const Clock::time_point end =
                Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
            const double before = threadCpu();
            uint64_t copies = 0;
            for (size_t at = 0; Clock::now() < end; ++copies) {
                std::memcpy(to.data(), from.data() + at, bytes);
                at = (at + bytes) % (kSourceBytes - bytes) / 4096 * 4096;
            }
            perCopy[t] = copies != 0 ? (threadCpu() - before) * 1e6 / copies : 0;
        });
    }
    for (std::thread& c : copiers) c.join();
    double sum = 0;
    for (double us : perCopy) sum += us;
    return sum / threads;
}

bool haveFio() { return std::system("command -v fio >/dev/null 2>&1") == 0; }

void printRow(const char* kind, Mode m, uint32_t n, const Figures& f) {
    std::printf("%-8s %-7s %3u  %8.1f fps  wait %6.2f / %7.2f ms  late %6.2f %%  slowest %6.1f fps  cpu %7.1f us/frame",
                kind, nameOf(m), n, f.fps, f.medianWaitMs, f.p99WaitMs, f.latePercent, f.slowestFps,
                f.cpuPerFrameUs);
    if (f.failed != 0) std::printf("  (%llu reads failed! %s)", static_cast<unsigned long long>(f.failed), f.firstFailure.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main() {
    const bool quick = std::getenv("OXM_BENCH_MIN_TIME") != nullptr;
    const double pacedSeconds = quick ? 0.3 : 4.0;
    const double unpacedSeconds = quick ? 0.3 : 2.0;
    const double sweepSeconds = quick ? 0.3 : 2.0;
    const uint32_t clipCount = countFromEnvironment("OXM_PLAYOUT_CLIPS", 32, 256);
    const uint32_t clipFrames = countFromEnvironment("OXM_PLAYOUT_FRAMES", 24, 100000);
    const uint32_t rounds = countFromEnvironment("OXM_PLAYOUT_ROUNDS", quick ? 1 : 3, 100);

    oxmtest::ClipLayout layout;
    layout.descriptors = {oxmtest::videoField(288), oxmtest::videoField(288), oxmtest::keyField(288),
                          oxmtest::keyField(288), oxmtest::audioStream(oxmtest::kAudio625)};
    const uint32_t sizes[kParts] = {oxmtest::kVideo288, oxmtest::kVideo288, oxmtest::kKey288, oxmtest::kKey288,
                                    oxmtest::kAudio625};
    std::vector<std::string> files;
    for (uint32_t i = 0; i < clipCount; ++i) {
        files.push_back("playout-bench-" + std::to_string(i) + ".oxm");
        oxmtest::writeClip(files.back(), layout, clipFrames, {1920, 1920, 1920, 1920, 1920});
        dropFromPageCache(files.back());
    }
    struct Cleanup {
        const std::vector<std::string>& files;
        ~Cleanup() {
            for (const std::string& f : files) std::remove(f.c_str());
        }
    } cleanup{files};

    std::printf("playout: %u 625-line clips of %u frames with key and sound, %u bytes a frame record; "
                "medians of %u rounds\n",
                clipCount, clipFrames, layout.recordSize(), rounds);
    const bool unbuffered = printUnbuffered(files[0], sizes);
    const bool shortSet = std::getenv("OXM_PLAYOUT_SHORT") != nullptr;
    const Mode modes[kModes] = {Mode::Loop, Mode::Vector, Mode::Batch, Mode::Ahead1, Mode::Ahead2, Mode::Ahead8,
                                Mode::Flight8};
    Figures unpaced[kModes][4], paced[kModes][4];
    const uint32_t counts[] = {1, 8, 16, 32};
    // Every mode's run of a round before any mode's next round.
    const auto roundsOfModes = [&](const char* kind, uint32_t streams, bool pacedRun, double seconds,
                                   Figures (&into)[kModes]) {
        std::vector<Figures> seen[kModes];
        for (uint32_t r = 0; r < rounds; ++r) {
            for (int m = 0; m < kModes; ++m) {
                seen[m].push_back(run(files, clipFrames, sizes, modes[m], streams, pacedRun, seconds));
            }
        }
        for (int m = 0; m < kModes; ++m) {
            into[m] = medianOf(seen[m]);
            printRow(kind, modes[m], streams, into[m]);
        }
    };
    for (int c = 0; c < 4; ++c) {
        if (shortSet && counts[c] != 1 && counts[c] != 8) continue;
        Figures row[kModes];
        roundsOfModes("unpaced", counts[c], false, unpacedSeconds, row);
        for (int m = 0; m < kModes; ++m) unpaced[m][c] = row[m];
    }
    for (int c = 0; c < 4; ++c) {
        if (shortSet && counts[c] != 32) continue;
        Figures row[kModes];
        roundsOfModes("paced", counts[c], true, pacedSeconds, row);
        for (int m = 0; m < kModes; ++m) paced[m][c] = row[m];
    }
    // The stream count at which late frames pass 1 %: 8 streams at a time,
    // then 2 at a time from the last count that stayed under.
    uint32_t crossing[kModes] = {};
    for (int m : {0, 2, 3, 4}) {
        if (shortSet) break;
        const auto passes = [&](uint32_t n) {
            std::vector<Figures> seen;
            for (uint32_t r = 0; r < rounds; ++r) seen.push_back(run(files, clipFrames, sizes, modes[m], n, true, sweepSeconds));
            const Figures f = medianOf(seen);
            printRow("sweep", modes[m], n, f);
            return f.latePercent > 1.0;
        };
        for (uint32_t n = 8; n <= 96 && crossing[m] == 0; n += 8) {
            if (!passes(n)) continue;
            crossing[m] = n;
            for (uint32_t finer = n - 6; finer < n; finer += 2) {
                if (passes(finer)) {
                    crossing[m] = finer;
                    break;
                }
            }
        }
    }
    double fioDeep = 0, fioOne = 0, fioEight = 0;
    if (haveFio()) {
        // On a device of 4096-byte sectors unbuffered reads of a record (a
        // multiple of 512 bytes) fail; there each request is the record
        // rounded up to 4096 bytes, still one a frame, as an unbuffered
        // reader there must read.
        uint32_t block = layout.recordSize();
        for (int depth : {1, 2, 8, 32}) {
            double bytes = fioBytesPerSecond(files[0], block, depth, quick ? 0.5 : 3.0);
            if (bytes == 0 && block == layout.recordSize()) {
                block = (layout.recordSize() + 4095) / 4096 * 4096;
                std::printf("fio      records of %u bytes failed unbuffered: requests of %u bytes (4096-aligned) instead\n",
                            layout.recordSize(), block);
                bytes = fioBytesPerSecond(files[0], block, depth, quick ? 0.5 : 3.0);
            }
            const double framesPerSecond = bytes / block;
            std::printf("fio      qd %-3d same records: %8.1f MB/s = %7.1f frames/s\n", depth, bytes / 1e6,
                        framesPerSecond);
            if (depth == 1) fioOne = framesPerSecond;
            if (depth == 8) fioEight = framesPerSecond;
            if (depth == 32) fioDeep = framesPerSecond;
        }
    } else {
        std::printf("fio      not installed: no peer figures\n");
    }
    const double copyOut = copyMicroseconds(layout.recordSize(), 8, quick ? 0.2 : 2.0);
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    // A mode whose reads failed has no speed to compare: its frames were not read.
    const auto share = [](const Figures& f, double of) {
        char text[32];
        if (f.failed != 0) return std::string("failed");
        std::snprintf(text, sizeof text, "%.2f", of > 0 ? f.fps / of : 0.0);
        return std::string(text);
    };
    std::printf("targets:\n");
    std::printf("  one stream unpaced, batch / loop frames a second: %.2f (target >= 1.5)\n",
                ratio(unpaced[2][0].fps, unpaced[0][0].fps));
    std::printf("  32 paced streams, late frames with batch: %.3f %% (target <= 0.1 %%); ahead1 %.3f %%, ahead2 %.3f %%\n",
                paced[2][3].latePercent, paced[3][3].latePercent, paced[4][3].latePercent);
    const auto crossed = [&](int m) { return crossing[m] != 0 ? std::to_string(crossing[m]) : std::string("> 96"); };
    if (shortSet) {
        std::printf("  streams where late frames pass 1 %%: not measured (OXM_PLAYOUT_SHORT)\n");
    } else {
        std::printf("  streams where late frames pass 1 %% (to 2 streams): loop %s, batch %s, ahead1 %s, ahead2 %s; "
                    "batch / loop %.2f (target >= 1.25)\n",
                    crossed(0).c_str(), crossed(2).c_str(), crossed(3).c_str(), crossed(4).c_str(),
                    ratio(crossing[2] != 0 ? crossing[2] : 104, crossing[0] != 0 ? crossing[0] : 104));
    }
    std::printf("  one stream unpaced against fio depth 32: flight8 %s, ahead8 %s (target >= 0.8)\n",
                share(unpaced[6][0], fioDeep).c_str(), share(unpaced[5][0], fioDeep).c_str());
    std::printf("  one stream unpaced against fio --direct=1 at the same depth: batch / qd 1 %s, flight8 / qd 8 %s, "
                "ahead8 / qd 8 %s (target >= 0.9, with reads unbuffered: %s)\n",
                share(unpaced[2][0], fioOne).c_str(), share(unpaced[6][0], fioEight).c_str(),
                share(unpaced[5][0], fioEight).c_str(), unbuffered ? "yes" : "no");
    std::printf("  8 streams unpaced, CPU per frame ahead2 / batch: %.2f, ahead8 / batch: %.2f (target <= 1.2)\n",
                ratio(unpaced[4][1].cpuPerFrameUs, unpaced[2][1].cpuPerFrameUs),
                ratio(unpaced[5][1].cpuPerFrameUs, unpaced[2][1].cpuPerFrameUs));
    std::printf("  32 paced streams, CPU per frame ahead2 / batch: %.2f, ahead8 / batch: %.2f (target <= 1.2)\n",
                ratio(paced[4][3].cpuPerFrameUs, paced[2][3].cpuPerFrameUs),
                ratio(paced[5][3].cpuPerFrameUs, paced[2][3].cpuPerFrameUs));
    std::printf("    beyond the batch at 8 unpaced: ahead2 %+.1f us, ahead8 %+.1f us a frame; a record's copy-out with 8 "
                "copying at once: %.1f us\n",
                unpaced[4][1].cpuPerFrameUs - unpaced[2][1].cpuPerFrameUs,
                unpaced[5][1].cpuPerFrameUs - unpaced[2][1].cpuPerFrameUs, copyOut);
    std::printf("  32 paced streams, late frames: flight8 %.3f %%, ahead8 %.3f %% (target <= 0.1 %%)\n",
                paced[6][3].latePercent, paced[5][3].latePercent);
    std::printf("  8 streams unpaced, CPU per frame batch / loop: %.1f / %.1f us = %.2f (target <= 0.5)\n",
                unpaced[2][1].cpuPerFrameUs, unpaced[0][1].cpuPerFrameUs,
                ratio(unpaced[2][1].cpuPerFrameUs, unpaced[0][1].cpuPerFrameUs));
    return 0;
}
