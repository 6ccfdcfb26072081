// The open-file cache behind the flat interface: up to 16 clips kept open
// between calls, each under a lock of its own, found by file name.
//
// Locks nest in one order only: the cache lock, then one entry lock, then the
// pool lock. A thread waits for an entry lock only while it holds the cache
// lock, and nothing that holds an entry lock asks for the cache lock; so an
// entry can be destroyed safely by whoever holds the cache lock once it has
// taken the entry lock too.
#ifndef OXMLIB2_FLAT_OPEN_FILE_CACHE_H
#define OXMLIB2_FLAT_OPEN_FILE_CACHE_H

#include <cstdint>
#include <memory>
#include <string>

#include "OxmFile.h"
#include "sync.h"

namespace oxm {

constexpr uint32_t kCacheSlots = 16;  // a power of two: a slot is picked by masking rand()

struct OpenFileEntry {
    std::string name;  // exactly as the caller gave it
    uint64_t nameKey = 0;  // platform::fileNameKey(name)
    platform::CriticalSection lock;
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
    platform::CriticalSection lock;
    std::unique_ptr<OpenFileEntry> slots[kCacheSlots];
};

// Null when the memory for the cache cannot be had.
OpenFileCache* createCache();
// Closes every clip still held, then frees the cache. Accepts null.
void destroyCache(OpenFileCache* cache);

// The entry for `fileName`, the name compared as the file system compares
// names (exactly on POSIX, without regard to letter case on Windows);
// on a miss a random slot is emptied and the file opened into it. Null when
// the file cannot be opened; nothing that opening raises gets out. The caller
// holds the cache lock.
OpenFileEntry* lookupOrOpen(OpenFileCache& cache, const char* fileName);

// Waits until no operation runs on the slot's entry, then closes its clip and
// frees it, leaving the slot empty. The caller holds the cache lock.
void destroyEntry(std::unique_ptr<OpenFileEntry>& slot);

// Destroys the first entry whose name equals `fileName` byte for byte, letter
// case included; false when there is none. Takes the cache lock itself.
bool closeByExactName(OpenFileCache& cache, const char* fileName);

}  // namespace oxm

#endif
