// The cache and the lock discipline of the flat calls, seen from inside.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "fault_control.h"
#include "file_probe.h"
#include "flat/library_state.h"
#include "flat/open_file_cache.h"
#include "flat_fixture.h"
#include "temp_dir.h"

namespace {

using oxm::OpenFileCache;
using oxm::OpenFileEntry;
using oxm::platform::FaultPoint;

struct CacheDeleter {
    void operator()(OpenFileCache* cache) const { oxm::destroyCache(cache); }
};
using CachePtr = std::unique_ptr<OpenFileCache, CacheDeleter>;

int slotOf(const OpenFileCache& cache, const OpenFileEntry* entry) {
    for (int i = 0; i < 16; ++i) {
        if (cache.slots[i].get() == entry) return i;
    }
    return -1;
}

int nextVictimAfterSeed(unsigned seed) {
    std::srand(seed);
    const int v = std::rand() & 15;
    std::srand(seed);
    return v;
}

struct CacheTest : ::testing::Test {
    oxmtest::TempDir dir;
    CachePtr cache{oxm::createCache()};
    std::string clip;
    void SetUp() override {
        ASSERT_NE(cache, nullptr);
        clip = dir.file("Take1.oxm");
        oxmtest::writeClip(clip, flattest::clipLayout(243, true, true, true), 1);
    }
    void TearDown() override { oxm::platform::disarmFaults(); }
    OpenFileEntry* lookup(const std::string& name) {
        oxm::platform::LockGuard guard(cache->lock);
        return oxm::lookupOrOpen(*cache, name.c_str());
    }
};

TEST_F(CacheTest, AMissOpensIntoTheRandomSlotAndNotesTheClipsProperties) {
    const int victim = nextVictimAfterSeed(99);
    OpenFileEntry* entry = lookup(clip);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(slotOf(*cache, entry), victim);
    EXPECT_EQ(entry->name, clip);
    EXPECT_EQ(entry->videoWidth, 720u);
    EXPECT_EQ(entry->videoHeight, 243u);
    EXPECT_TRUE(entry->hasVideo && entry->hasAlpha && entry->hasAudio && entry->fielded);

    // The same name again is a hit; nothing moves and the generator is not asked.
    const int victimAfter = nextVictimAfterSeed(5);
    EXPECT_EQ(lookup(clip), entry);
    EXPECT_EQ(std::rand() & 15, victimAfter);
    // On POSIX another spelling names another file (here none): a miss.
    std::string upper = clip;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    unsigned seed = 1;
    while (nextVictimAfterSeed(seed) == victim) ++seed;  // the miss empties another slot
    EXPECT_EQ(lookup(upper), nullptr);
    EXPECT_FALSE(oxm::closeByExactName(*cache, upper.c_str()));
    EXPECT_EQ(lookup(clip), entry) << "the miss took the clip's slot";
    EXPECT_TRUE(oxm::closeByExactName(*cache, clip.c_str()));
    EXPECT_EQ(cache->slots[victim], nullptr);
}

TEST_F(CacheTest, AFailedOpenEmptiesTheVictimSlotAndLeavesNoEntry) {
    const int victim = nextVictimAfterSeed(7);
    ASSERT_NE(lookup(clip), nullptr);
    struct Case {
        const char* what;
        FaultPoint point;
        uint32_t skip;
    } cases[] = {
        {"the first open refused", FaultPoint::Open, 0},
        {"the streaming open refused", FaultPoint::Open, 1},
        {"the header read fails", FaultPoint::Read, 0},
    };
    const std::string other = dir.file("other.oxm");
    oxmtest::writeClip(other, flattest::clipLayout(0, false, false, true), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::srand(7);  // the same victim as the clip's
        oxm::platform::armFault(c.point, c.skip, -1, 8);
        EXPECT_EQ(lookup(other), nullptr);
        oxm::platform::disarmFaults();
        for (const auto& slot : cache->slots) EXPECT_EQ(slot, nullptr);
        std::srand(7);
        ASSERT_NE(lookup(clip), nullptr);
        ASSERT_NE(cache->slots[victim], nullptr);
    }
}

// Entries in use (pinned) are never evicted: a miss whose drawn slot holds
// one takes the next slot that holds none, and with every slot pinned it
// opens nothing, evicts nothing and says so, for its caller to ask again.
TEST_F(CacheTest, EvictionPassesOverEntriesInUse) {
    std::vector<std::string> names;
    for (int i = 0; i < 16; ++i) {
        names.push_back(dir.file("clip" + std::to_string(i) + ".oxm"));
        oxmtest::writeClip(names.back(), flattest::clipLayout(240, true, false, false), 1);
    }
    // Fill every slot: a name goes into whichever slot its miss draws.
    for (int round = 0; round < 400; ++round) {
        int filled = 0;
        for (const auto& slot : cache->slots) filled += slot ? 1 : 0;
        if (filled == 16) break;
        ASSERT_NE(lookup(names[static_cast<size_t>(round) % names.size()]), nullptr);
    }
    for (const auto& slot : cache->slots) ASSERT_TRUE(slot);
    OpenFileEntry* held[16];
    for (int i = 0; i < 16; ++i) {
        held[i] = cache->slots[i].get();
        held[i]->pins.store(1);
    }
    bool allPinned = false;
    {
        oxm::platform::LockGuard guard(cache->lock);
        EXPECT_EQ(oxm::lookupOrOpen(*cache, clip.c_str(), &allPinned), nullptr);
    }
    EXPECT_TRUE(allPinned);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(cache->slots[i].get(), held[i]) << "a pinned entry went";

    const int drawn = nextVictimAfterSeed(7);
    const int freed = (drawn + 3) & 15;  // the drawn slot and the two after it stay pinned
    held[freed]->pins.store(0);
    {
        oxm::platform::LockGuard guard(cache->lock);
        OpenFileEntry* opened = oxm::lookupOrOpen(*cache, clip.c_str(), &allPinned);
        EXPECT_FALSE(allPinned);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(slotOf(*cache, opened), freed);
    }
    for (int i = 0; i < 16; ++i) {
        if (i != freed) {
            EXPECT_EQ(cache->slots[i].get(), held[i]);
        }
        if (cache->slots[i]) cache->slots[i]->pins.store(0);
    }
}

TEST_F(CacheTest, DestroyingAnEntryWaitsForTheOperationRunningOnIt) {
    OpenFileEntry* entry = lookup(clip);
    ASSERT_NE(entry, nullptr);
    std::atomic<bool> released{false};
    entry->lock.enter();  // an operation in progress
    auto closer = std::async(std::launch::async, [&] {
        const bool closed = oxm::closeByExactName(*cache, clip.c_str());
        return closed && released.load();
    });
    // The closer holds the cache lock from before it looks for the entry
    // until the entry is gone: once this thread cannot take that lock, the
    // closer is inside the close, waiting for the operation (or, broken,
    // done with it already, which the result then shows).
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool closerInside = false;
    while (!closerInside && closer.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < bound) {
        if (cache->lock.tryEnter()) {
            cache->lock.leave();
            std::this_thread::yield();
        } else {
            closerInside = true;
        }
    }
    released = true;
    entry->lock.leave();
    EXPECT_TRUE(closerInside) << "the closer never took the cache lock";
    EXPECT_TRUE(closer.get()) << "the entry went while its operation still ran";
}

// A clip whose frame read raises, as a still whose file vanished does.
template <typename Raise>
class RaisingClip : public OxmFile {
public:
    void ReadData(uint32_t, void*, bool*, void*, bool*, void*, bool*, void*, bool*, void*, bool*) override {
        Raise{}();
    }
};
struct RaiseText {
    void operator()() const { throw "Could not open the file"; }
};
struct RaiseOther {
    void operator()() const { throw std::runtime_error("elsewhere"); }
};

// Puts a clip straight into the library's own cache under `name`.
void plant(const char* name, OxmFile* clip) {
    OpenFileCache* cache = oxm::libraryCache();
    oxm::platform::LockGuard guard(cache->lock);
    auto entry = std::make_unique<OpenFileEntry>();
    entry->name = name;
    entry->nameKey = oxm::platform::fileNameKey(name);
    entry->clip.reset(clip);
    for (auto& slot : cache->slots) {
        if (!slot) {
            slot = std::move(entry);
            return;
        }
    }
    oxm::destroyEntry(cache->slots[0]);
    cache->slots[0] = std::move(entry);
}

TEST(FlatErrors, AnErrorOfAnOperationPassesOutWithNoLockLeftHeld) {
    ASSERT_NE(oxm::libraryCache(), nullptr);
    plant("text.clip", new RaisingClip<RaiseText>);
    plant("other.clip", new RaisingClip<RaiseOther>);
    try {
        ReadOxmFile("text.clip", 0, nullptr, nullptr, nullptr, nullptr, nullptr, false);
        ADD_FAILURE() << "nothing was raised";
    } catch (const char* text) {
        EXPECT_STREQ(text, "Could not open the file");
    }
    EXPECT_THROW(ReadOxmFile("other.clip", 0, nullptr, nullptr, nullptr, nullptr, nullptr, false),
                 std::runtime_error);
    // From another thread, since the locks would let this one back in: both
    // the cache lock and the entry locks must be free again.
    auto other = std::async(std::launch::async, [] {
        return CloseOxmFile("text.clip") && CloseOxmFile("other.clip");
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "a lock stayed held";
    EXPECT_TRUE(other.get());
}

}  // namespace
