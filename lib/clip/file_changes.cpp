#include "clip/file_changes.h"

#include <new>
#include <vector>

#include "clip/read_ahead.h"
#include "sync.h"

namespace oxm {

namespace {

struct Watcher {
    platform::FileIdentity file;
    FrameLane* lane;
};

// The process's one list of lanes reading ahead, with its lock. Lanes are
// added and removed under it, and told of changes under it, so a lane is
// never told after it has left. Made when the library loads (a first write
// then allocates nothing) and kept for its life, as the cache is.
struct Watchers {
    platform::CriticalSection lock;
    std::vector<Watcher> list;
};

Watchers allWatchers;

Watchers& watchers() { return allWatchers; }

bool sameFile(const platform::FileIdentity& a, const platform::FileIdentity& b) {
    return a.volume == b.volume && a.file == b.file;
}

}  // namespace

bool watchFile(FrameLane* lane, OxmHandle file) {
    platform::FileIdentity id;
    if (!platform::fileIdentity(file, &id)) return false;
    Watchers& all = watchers();
    platform::LockGuard guard(all.lock);
    try {
        all.list.push_back(Watcher{id, lane});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void unwatchFile(FrameLane* lane) {
    Watchers& all = watchers();
    platform::LockGuard guard(all.lock);
    for (size_t i = 0; i < all.list.size(); ++i) {
        if (all.list[i].lane != lane) continue;
        all.list[i] = all.list.back();
        all.list.pop_back();
        return;
    }
}

void noteFileChange(OxmHandle file, uint32_t firstFrame) {
    Watchers& all = watchers();
    platform::FileIdentity id;
    {
        // Nobody reads ahead: a write costs no question to the system.
        platform::LockGuard guard(all.lock);
        if (all.list.empty()) return;
    }
    // A file whose identity cannot be had: every lane reads again.
    const bool known = platform::fileIdentity(file, &id);
    platform::LockGuard guard(all.lock);
    for (const Watcher& w : all.list) {
        if (!known || sameFile(w.file, id)) w.lane->noteChangeFrom(firstFrame);
    }
}

}  // namespace oxm
