// The frame of every flat call that names a clip: find or open the file's
// entry under the cache lock, take the entry's lock, let the cache lock go,
// run the call's step, let the entry lock go. An error that the step raises
// leaves the call with no lock held.
//
// Every failure the call reports says why in OxmLib_LastError and its code:
// the layer that failed records it under the flat call's name, and where
// none did (a still that delivers nothing, a library not loaded) the frame
// records it here.
// Running out of memory leaves as the call's failure value, never as
// std::bad_alloc.
#ifndef OXMLIB2_FLAT_FLAT_CALL_H
#define OXMLIB2_FLAT_FLAT_CALL_H

#include <new>
#include <type_traits>

#include "base/failure.h"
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
    // Where no layer below said why the call failed, the frame says it.
    const auto sayWhy = [&](OXMLIB_ERROR code, const char* what) {
        if (!named.failed()) recordFailure(call, fileName, makeFailure(code, 0, "%s", what));
    };
    if (fileName == nullptr) {
        sayWhy(OXMLIB_ERROR_ARGUMENT, "no file name given");
        return failure;
    }
    if (libraryCache() == nullptr) {
        sayWhy(OXMLIB_ERROR_IO, "the library is not loaded");
        return failure;
    }
    try {
        EntryAccess access(fileName);
        if (access.get() == nullptr) {
            sayWhy(OXMLIB_ERROR_IO, "could not open the file");
            return failure;
        }
        const Result result = step(*access.get());
        if constexpr (std::is_same<Result, bool>::value) {
            if (!result) sayWhy(OXMLIB_ERROR_UNSUPPORTED, "the clip refused the call");
        }
        return result;
    } catch (const std::bad_alloc&) {
        recordFailure(call, fileName, makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "out of memory"));
        return failure;
    } catch (const char* message) {
        // Raised by the clip (a still that can no longer be read, a sample
        // no frame holds): it passes out as raised, and says so here too.
        sayWhy(OXMLIB_ERROR_DAMAGED, message);
        throw;
    }
}

}  // namespace oxm

#endif
