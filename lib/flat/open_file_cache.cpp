#include "flat/open_file_cache.h"

#include <cstdlib>
#include <new>

#include "base/failure.h"
#include "base/last_error.h"
#include "system_errors.h"
#include "file_probe.h"
#include "still/oxm_file_still.h"

namespace oxm {
namespace {

// A fully built entry, or null for a file that is neither a clip nor a
// still. Whatever a constructor or query raises passes out; the partly built
// entry is released on the way.
// Why a name that is neither clip nor still cannot be opened: nothing of
// that name, something that is no file (a folder, a FIFO, a device), or a
// file of another kind.
Failure notOpenable(const char* fileName) {
    platform::SystemError absent = 0;
    if (!platform::pathExists(fileName, &absent)) return systemFailure(absent, "could not open the file");
    if (!platform::isRegularFile(fileName)) {
        return makeFailure(OXMLIB_ERROR_NOT_A_CLIP, 0, "not a regular file: a folder, a FIFO or a device");
    }
    return makeFailure(OXMLIB_ERROR_NOT_A_CLIP, 0, "neither a clip nor a still image");
}

// A fully built entry, or null for a file that is neither a clip nor a
// still. Whatever a constructor or query raises passes out; the partly built
// entry is released on the way.
std::unique_ptr<OpenFileEntry> openEntry(const char* fileName, uint64_t nameKey, StillBudget& stills) {
    auto entry = std::make_unique<OpenFileEntry>();
    switch (IsOxm(fileName)) {
        case OXMLIB_TYPE_CLIP: entry->clip.reset(new OxmFile(fileName)); break;
        case OXMLIB_TYPE_STILL: entry->clip.reset(new OxmFile_Still(fileName, &stills)); break;
        default:
            recordFailure("IsOxm", fileName, notOpenable(fileName));
            return nullptr;
    }
    entry->name = fileName;
    entry->nameKey = nameKey;
    OxmFile& clip = *entry->clip;
    clip.GetRAWVideoDataResolution(entry->videoWidth, entry->videoHeight);
    entry->hasAlpha = clip.HasAlphaChannel();
    entry->hasAudio = clip.HasAudioChannel();
    entry->hasVideo = clip.HasVideoChannel();
    entry->fielded = clip.IsFielded();
    return entry;
}

}  // namespace

OpenFileCache* createCache() {
    return new (std::nothrow) OpenFileCache(stillBudgetOf(std::getenv("OXM_STILL_CACHE_BYTES")));
}

void destroyCache(OpenFileCache* cache) {
    if (cache == nullptr) return;
    {
        platform::LockGuard guard(cache->lock);
        for (std::unique_ptr<OpenFileEntry>& slot : cache->slots) destroyEntry(slot);
    }
    delete cache;
}

OpenFileEntry* lookupOrOpen(OpenFileCache& cache, const char* fileName, bool* allPinned) {
    if (allPinned != nullptr) *allPinned = false;
    // Names in one folder share long beginnings: keys first, whole names
    // only where they match.
    const uint64_t key = platform::fileNameKey(fileName);
    for (std::unique_ptr<OpenFileEntry>& slot : cache.slots) {
        if (slot && slot->nameKey == key && platform::sameFileName(slot->name.c_str(), fileName)) return slot.get();
    }
    // The victim is random even while other slots stand empty, and it goes
    // whether or not the new file opens. Entries in use are passed over.
    const uint32_t drawn = static_cast<uint32_t>(std::rand()) & (kCacheSlots - 1);
    std::unique_ptr<OpenFileEntry>* free = nullptr;
    for (uint32_t step = 0; step < kCacheSlots && free == nullptr; ++step) {
        std::unique_ptr<OpenFileEntry>& slot = cache.slots[(drawn + step) & (kCacheSlots - 1)];
        if (!slot || slot->pins.load(std::memory_order_acquire) == 0) free = &slot;
    }
    if (free == nullptr) {
        if (allPinned != nullptr) *allPinned = true;
        return nullptr;
    }
    std::unique_ptr<OpenFileEntry>& victim = *free;
    destroyEntry(victim);
    // The constructors say why on their own paths; whatever else failed is
    // said here.
    PublicCall opening("open");
    Failure why = makeFailure(OXMLIB_ERROR_IO, 0, "could not open the file");
    try {
        victim = openEntry(fileName, key, cache.stills);
    } catch (const char* message) {
        why = makeFailure(OXMLIB_ERROR_DAMAGED, 0, "%s", message);
    } catch (const std::bad_alloc&) {
        why = makeFailure(OXMLIB_ERROR_NO_MEMORY, 0, "out of memory");
    } catch (...) {
        // Anything else: the flat call reports it as its failure value too.
    }
    if (!victim && !opening.failed()) recordFailure("open", fileName, why);
    return victim.get();
}

void destroyEntry(std::unique_ptr<OpenFileEntry>& slot) {
    if (!slot) return;
    // The caller holds the cache lock, so no pin is added meanwhile; those
    // there are end with their calls, which never ask for the cache lock.
    while (slot->pins.load(std::memory_order_acquire) != 0) platform::pause();
    {
        platform::LockGuard waitForOperation(slot->lock);
        slot->clip.reset();
    }
    slot.reset();
}

bool closeByExactName(OpenFileCache& cache, const char* fileName) {
    platform::LockGuard guard(cache.lock);
    for (std::unique_ptr<OpenFileEntry>& slot : cache.slots) {
        if (slot && slot->name == fileName) {
            destroyEntry(slot);
            return true;
        }
    }
    return false;
}

}  // namespace oxm
