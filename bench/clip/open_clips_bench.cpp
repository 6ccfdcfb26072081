// What holding many clips open costs: file descriptors, io_uring rings and
// memory of N clip objects (default 10,000) on one small clip, each set to
// read ahead 2 frames and having read a frame through a batch (so that its
// queue exists). A server of many channels holds clips this way. Prints the
// figures beside the process's own before the objects exist; takes its
// count from OXM_OPEN_CLIPS and ignores the benchmark arguments. Then the
// first OXM_OPEN_CLIPS_ACTIVE objects (default 16) read their next frame,
// which sets their read-ahead going, and it prints what that holds.
// Fails when an object does not open or a read fails.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

struct Usage {
    long descriptors = 0;
    long rings = 0;
    long residentKiB = 0;
    long lockedKiB = 0;
};

Usage usageNow() {
    Usage u;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(fds)) {
            if (e->d_name[0] == '.') continue;
            ++u.descriptors;
            char target[256] = {};
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::strstr(target, "io_uring") != nullptr) {
                ++u.rings;
            }
        }
        closedir(fds);
    }
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> value) u.residentKiB = value;
        if (key == "VmLck:" && status >> value) u.lockedKiB = value;
    }
    return u;
}

// A count from the environment, else `fallback`; exits on a malformed one.
long countFromEnvironment(const char* name, long fallback, long most) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (*end != '\0' || n < 0 || n > most) {
        std::fprintf(stderr, "%s=%s: a count from 0 to %ld, please\n", name, text, most);
        std::exit(2);
    }
    return n;
}

}  // namespace

int main() {
    const long count = countFromEnvironment("OXM_OPEN_CLIPS", 10000, 1000000);
    const long active = std::min(count, countFromEnvironment("OXM_OPEN_CLIPS_ACTIVE", 16, 1000000));
    // Room for three descriptors an object and the rest: a library that
    // spends more than one an object is measured, not stopped short. Raised
    // beyond the hard limit where the process may (root).
    struct rlimit limit;
    const rlim_t wanted = static_cast<rlim_t>(count) * 3 + 64;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < wanted) {
        struct rlimit raised = limit;
        raised.rlim_cur = wanted;
        raised.rlim_max = std::max(limit.rlim_max, wanted);
        if (setrlimit(RLIMIT_NOFILE, &raised) != 0) {
            limit.rlim_cur = std::min(limit.rlim_max, wanted);
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    }
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < wanted) {
        std::printf("descriptor limit:         %llu (the hard limit; %llu asked)\n",
                    static_cast<unsigned long long>(limit.rlim_cur), static_cast<unsigned long long>(wanted));
    }
    oxmtest::TempDir dir;
    const std::string path = dir.file("open.oxm");
    oxmtest::ClipLayout layout;
    layout.descriptors = {oxmtest::videoField(288), oxmtest::videoField(288), oxmtest::keyField(288),
                          oxmtest::keyField(288), oxmtest::audioStream(oxmtest::kAudio625)};
    oxmtest::writeClip(path, layout, 4, {1920});
    // The library's own aligned buffers: read straight, so no object makes
    // a staging buffer of its own (which an unaligned caller's buffer costs).
    std::vector<unsigned char*> buffers;
    for (const oxmtest::Descriptor& d : layout.descriptors) {
        buffers.push_back(static_cast<unsigned char*>(OxmLib_Malloc(d.chunkSize)));
    }

    const Usage before = usageNow();
    std::vector<std::unique_ptr<OxmFile>> clips;
    clips.reserve(static_cast<size_t>(count));
    long failed = 0;
    for (long i = 0; i < count; ++i) {
        try {
            clips.push_back(std::make_unique<OxmFile>(path.c_str()));
        } catch (...) {
            std::printf("open %ld failed: %s\n", i, OxmLib_LastError());
            break;
        }
        OxmFile& clip = *clips.back();
        if (!OxmFile_SetReadAhead(clip, 2)) ++failed;
        bool done[5] = {};
        clip.ReadData(0, buffers[0], &done[0], buffers[1], &done[1], buffers[2], &done[2], buffers[3], &done[3],
                      buffers[4], &done[4]);
        for (bool d : done) failed += d ? 0 : 1;
    }
    const Usage after = usageNow();
    const double objects = static_cast<double>(clips.size());
    std::printf("open clip objects:        %zu (read-ahead 2, one frame read each; %ld failures)\n", clips.size(),
                failed);
    std::printf("descriptors:              %ld (%.2f an object)\n", after.descriptors - before.descriptors,
                static_cast<double>(after.descriptors - before.descriptors) / objects);
    std::printf("io_uring rings:           %ld before, %ld with the objects\n", before.rings, after.rings);
    std::printf("resident memory:          %.1f MiB more (%.1f KiB an object)\n",
                static_cast<double>(after.residentKiB - before.residentKiB) / 1024.0,
                static_cast<double>(after.residentKiB - before.residentKiB) / objects);
    std::printf("locked memory:            %ld KiB before, %ld KiB with the objects\n", before.lockedKiB,
                after.lockedKiB);
    // Read-ahead starts with a read that follows the last: the next frame of
    // the first `active` objects sets their read-ahead going, which holds
    // its buffers while the object is open.
    long activated = 0;
    for (long i = 0; i < std::min<long>(active, static_cast<long>(clips.size())); ++i, ++activated) {
        bool done[5] = {};
        clips[static_cast<size_t>(i)]->ReadData(1, buffers[0], &done[0], buffers[1], &done[1], buffers[2], &done[2],
                                                buffers[3], &done[3], buffers[4], &done[4]);
        for (bool d : done) failed += d ? 0 : 1;
    }
    const Usage reading = usageNow();
    std::printf("reading ahead:            %ld of them, having read the next frame: %.1f MiB more (%.1f MiB each; "
                "a frame record is %.2f MiB)\n",
                activated, static_cast<double>(reading.residentKiB - after.residentKiB) / 1024.0,
                activated != 0 ? static_cast<double>(reading.residentKiB - after.residentKiB) / 1024.0 / activated : 0.0,
                layout.recordSize() / 1048576.0);
    clips.clear();
    for (unsigned char* b : buffers) OxmLib_Free(b);
    const bool allOpen = static_cast<long>(objects) == count;
    if (!allOpen) std::printf("only %.0f of %ld objects opened\n", objects, count);
    return failed == 0 && allOpen ? 0 : 1;
}
