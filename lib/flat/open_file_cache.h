// The open-file cache behind the flat interface: up to 16 clips kept open
// between calls, each under a lock of its own, found by file name.
//
// Locks nest in one order only: the cache lock, then one entry lock, then the
// pool lock; nothing that holds an entry lock asks for the cache lock.
//
// No call waits for work on another entry: a flat call pins its entry under
// the cache lock, lets the cache lock go, and only then waits for the
// entry's lock. A pinned entry is never destroyed: eviction passes over it,
// and a close (or the unload) waits, holding the cache lock so that no one
// pins it anew, until the last pin is gone. An unpinned entry has no user,
// so whoever holds the cache lock may destroy it at once.
#ifndef OXMLIB2_FLAT_OPEN_FILE_CACHE_H
#define OXMLIB2_FLAT_OPEN_FILE_CACHE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "OxmFile.h"
#include "still/still_budget.h"
#include "sync.h"

namespace oxm {

constexpr uint32_t kCacheSlots = 16;  // a power of two: a slot is picked by masking rand()

struct OpenFileEntry {
    std::string name;  // exactly as the caller gave it
    uint64_t nameKey = 0;  // platform::fileNameKey(name)
    platform::CriticalSection lock;
    // Calls that hold or wait for `lock`; raised only under the cache lock.
    std::atomic<uint32_t> pins{0};
    std::unique_ptr<OxmFile> clip;
    // What the clip reported when it was opened; never refreshed.
    uint32_t videoWidth = 0;
    uint32_t videoHeight = 0;
    bool hasAlpha = false;
    bool hasAudio = false;
    bool hasVideo = false;
    bool fielded = false;
};

struct OpenFileCache {
    explicit OpenFileCache(uint64_t stillBytes) : stills(stillBytes) {}

    platform::CriticalSection lock;
    // The decoded pictures of every still the process holds, the cache's
    // and none other's: the stills it opens list their pictures here.
    // Declared before the slots, so that it outlives the stills in them.
    StillBudget stills;
    std::unique_ptr<OpenFileEntry> slots[kCacheSlots];
};

// Null when the memory for the cache cannot be had. Its still budget is
// OXM_STILL_CACHE_BYTES in the environment (bytes), else 1 GiB.
OpenFileCache* createCache();
// Closes every clip still held, then frees the cache. Accepts null.
void destroyCache(OpenFileCache* cache);

// The entry for `fileName`, the name compared as the file system compares
// names (exactly on POSIX, without regard to letter case on Windows);
// on a miss a slot drawn at random (rand() & 15, on every miss, also while
// other slots stand empty) is emptied and the file opened into it; a pinned
// entry there is passed over for the next slot that holds none. Null when
// the file cannot be opened, or when every slot is pinned (`*allPinned`
// then says so, when given): the caller lets the cache lock go and asks
// again. Nothing that opening raises gets out. The caller holds the cache
// lock.
OpenFileEntry* lookupOrOpen(OpenFileCache& cache, const char* fileName, bool* allPinned = nullptr);

// Waits until no call holds or waits for the slot's entry, then closes its
// clip and frees it, leaving the slot empty. The caller holds the cache lock.
void destroyEntry(std::unique_ptr<OpenFileEntry>& slot);

// Destroys the first entry whose name equals `fileName` byte for byte, letter
// case included; false when there is none. Takes the cache lock itself.
bool closeByExactName(OpenFileCache& cache, const char* fileName);

}  // namespace oxm

#endif
