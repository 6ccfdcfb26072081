#include "flat/open_file_cache.h"

#include <cctype>
#include <cstdlib>
#include <new>

#include "still/oxm_file_still.h"

namespace oxm {
namespace {

// Letter case folded as the C library folds it; the names are byte strings
// in the process's code page.
bool sameNameIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// A fully built entry, or null for a file that is neither a clip nor a
// still. Whatever a constructor or query raises passes out; the partly built
// entry is released on the way.
std::unique_ptr<OpenFileEntry> openEntry(const char* fileName) {
    auto entry = std::make_unique<OpenFileEntry>();
    switch (IsOxm(fileName)) {
        case OXMLIB_TYPE_CLIP: entry->clip.reset(new OxmFile(fileName)); break;
        case OXMLIB_TYPE_STILL: entry->clip.reset(new OxmFile_Still(fileName)); break;
        default: return nullptr;
    }
    entry->name = fileName;
    OxmFile& clip = *entry->clip;
    clip.GetRAWVideoDataResolution(entry->videoWidth, entry->videoHeight);
    entry->hasAlpha = clip.HasAlphaChannel();
    entry->hasAudio = clip.HasAudioChannel();
    entry->hasVideo = clip.HasVideoChannel();
    entry->fielded = clip.IsFielded();
    return entry;
}

}  // namespace

OpenFileCache* createCache() { return new (std::nothrow) OpenFileCache; }

void destroyCache(OpenFileCache* cache) {
    if (cache == nullptr) return;
    {
        platform::LockGuard guard(cache->lock);
        for (std::unique_ptr<OpenFileEntry>& slot : cache->slots) destroyEntry(slot);
    }
    delete cache;
}

OpenFileEntry* lookupOrOpen(OpenFileCache& cache, const char* fileName) {
    for (std::unique_ptr<OpenFileEntry>& slot : cache.slots) {
        if (slot && sameNameIgnoringCase(slot->name.c_str(), fileName)) return slot.get();
    }
    // The victim is random even while other slots stand empty, and it goes
    // whether or not the new file opens.
    std::unique_ptr<OpenFileEntry>& victim = cache.slots[std::rand() & (kCacheSlots - 1)];
    destroyEntry(victim);
    try {
        victim = openEntry(fileName);
    } catch (...) {
        // Clip texts, allocation failures, anything else: the flat call
        // reports them all as its failure value.
    }
    return victim.get();
}

void destroyEntry(std::unique_ptr<OpenFileEntry>& slot) {
    if (!slot) return;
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
