// The frame of every flat call that names a clip: find or open the file's
// entry under the cache lock, take the entry's lock, let the cache lock go,
// run the call's step, let the entry lock go. An error that the step raises
// leaves the call with no lock held.
#ifndef OXMLIB2_FLAT_FLAT_CALL_H
#define OXMLIB2_FLAT_FLAT_CALL_H

#include "flat/library_state.h"
#include "flat/open_file_cache.h"
#include "sync.h"

namespace oxm {

// Holds one entry's lock for the life of a flat call.
class EntryAccess {
public:
    explicit EntryAccess(const char* fileName) {
        OpenFileCache* cache = libraryCache();
        if (fileName == nullptr || cache == nullptr) return;
        platform::LockGuard cacheGuard(cache->lock);
        entry = lookupOrOpen(*cache, fileName);
        // Waiting here with the cache lock held is what keeps the entry from
        // being destroyed between its lookup and its use.
        if (entry != nullptr) entry->lock.enter();
    }
    ~EntryAccess() {
        if (entry != nullptr) entry->lock.leave();
    }
    EntryAccess(const EntryAccess&) = delete;
    EntryAccess& operator=(const EntryAccess&) = delete;

    OpenFileEntry* get() const { return entry; }

private:
    OpenFileEntry* entry = nullptr;
};

// `failure` when the file has no entry and cannot be opened (or no name was
// given, or the library has no cache); else what `step` makes of the entry.
template <typename Result, typename Step>
Result onEntry(const char* fileName, Result failure, Step step) {
    EntryAccess access(fileName);
    if (access.get() == nullptr) return failure;
    return step(*access.get());
}

}  // namespace oxm

#endif
