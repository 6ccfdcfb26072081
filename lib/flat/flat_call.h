// The frame of every flat call that names a clip: find or open the file's
// entry under the cache lock, take the entry's lock, let the cache lock go,
// run the call's step, let the entry lock go. An error that the step raises
// leaves the call with no lock held.
//
// Every failure the call reports says why in OxmLib_LastError: the layer that
// failed records it under the flat call's name, and where none did (a still
// that delivers nothing, a library not loaded) the frame records it here.
// Running out of memory leaves as the call's failure value, never as
// std::bad_alloc.
#ifndef OXMLIB2_FLAT_FLAT_CALL_H
#define OXMLIB2_FLAT_FLAT_CALL_H

#include <new>
#include <type_traits>

#include "base/last_error.h"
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
// `call` names the flat call in failure texts.
template <typename Result, typename Step>
Result onEntry(const char* call, const char* fileName, Result failure, Step step) {
    PublicCall named(call);
    const uint64_t failuresBefore = failuresRecorded();
    const auto sayWhy = [&](const char* what) {
        if (failuresRecorded() == failuresBefore) setLastFailure(call, fileName, what, 0);
    };
    if (fileName == nullptr) {
        setLastFailure(call, nullptr, "no file name given", 0);
        return failure;
    }
    if (libraryCache() == nullptr) {
        setLastFailure(call, fileName, "the library is not loaded", 0);
        return failure;
    }
    try {
        EntryAccess access(fileName);
        if (access.get() == nullptr) {
            sayWhy("could not open the file");
            return failure;
        }
        const Result result = step(*access.get());
        if constexpr (std::is_same<Result, bool>::value) {
            if (!result) sayWhy("the clip refused the call");
        }
        return result;
    } catch (const std::bad_alloc&) {
        setLastFailure(call, fileName, "out of memory", 0);
        return failure;
    } catch (const char* message) {
        // Raised by the clip (a still that can no longer be read, a sample
        // no frame holds): it passes out as raised, and says so here too.
        sayWhy(message);
        throw;
    }
}

}  // namespace oxm

#endif
