// The page-aligned pool, on pools of its own so every case starts empty.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "OxmFile.h"
#include "fault_control.h"
#include "base/buffer_pool.h"

namespace {

using oxm::BufferPool;
using oxm::poolAllocate;
using oxm::poolFree;
using oxm::platform::FaultPoint;

bool pageAligned(const void* p) {
    return reinterpret_cast<uintptr_t>(p) % static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE)) == 0;
}

bool mapped(void* p) { return ::msync(p, 1, MS_ASYNC) == 0 || errno != ENOMEM; }

bool allBytesAre(const void* p, uint32_t size, uint8_t value) {
    const auto* bytes = static_cast<const uint8_t*>(p);
    for (uint32_t i = 0; i < size; ++i) {
        if (bytes[i] != value) return false;
    }
    return true;
}

struct PoolTest : ::testing::Test {
    std::unique_ptr<BufferPool> pool = std::make_unique<BufferPool>();
    void TearDown() override { oxm::platform::disarmFaults(); }
};

TEST_F(PoolTest, HandedBackBufferServesRequestsUpToItsFirstSize) {
    void* a = poolAllocate(*pool, 100);
    ASSERT_NE(a, nullptr);
    poolFree(*pool, a);
    EXPECT_EQ(poolAllocate(*pool, 50), a);
    poolFree(*pool, a);

    // Too large for the free buffer: a new one, and the first stays free.
    void* b = poolAllocate(*pool, 200);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(poolAllocate(*pool, 100), a);
    // Reused for 50 bytes, the buffer still serves 100 once free again: its
    // size stays the one first asked for.
    poolFree(*pool, a);
    EXPECT_EQ(poolAllocate(*pool, 50), a);
    poolFree(*pool, a);
    EXPECT_EQ(poolAllocate(*pool, 100), a);
    EXPECT_EQ(pool->records.size(), 2u);
}

TEST_F(PoolTest, BuffersInUseAreDistinctPageAlignedAndUsableToTheirSize) {
    const uint32_t sizes[] = {1, 100, 4096, 4097, 1 << 20};
    std::vector<void*> held;
    for (uint32_t size : sizes) {
        void* p = poolAllocate(*pool, size);
        ASSERT_NE(p, nullptr) << size;
        EXPECT_TRUE(pageAligned(p)) << size;
        for (void* other : held) EXPECT_NE(p, other) << size;
        std::memset(p, 0xA5, size);
        held.push_back(p);
    }
    // The fills did not run into each other.
    for (size_t i = 0; i < held.size(); ++i) EXPECT_TRUE(allBytesAre(held[i], sizes[i], 0xA5)) << sizes[i];
}

TEST_F(PoolTest, FirstFreeBufferThatFitsWinsOverACloserFitLaterOn) {
    void* large = poolAllocate(*pool, 1 << 16);
    void* small = poolAllocate(*pool, 64);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    poolFree(*pool, small);
    poolFree(*pool, large);
    EXPECT_EQ(poolAllocate(*pool, 64), large);
    EXPECT_EQ(poolAllocate(*pool, 64), small);
}

TEST_F(PoolTest, NewBufferIsZeroAndReusedBufferKeepsItsContents) {
    const uint32_t size = 3 * 4096 + 17;
    void* p = poolAllocate(*pool, size);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(allBytesAre(p, size, 0));
    std::memset(p, 0x5C, size);
    poolFree(*pool, p);
    ASSERT_EQ(poolAllocate(*pool, size), p);
    EXPECT_TRUE(allBytesAre(p, size, 0x5C));
}

TEST_F(PoolTest, ZeroBytesGetTheFirstFreeBufferOrNull) {
    EXPECT_EQ(poolAllocate(*pool, 0), nullptr);  // nothing free
    void* a = poolAllocate(*pool, 300);
    void* b = poolAllocate(*pool, 10);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    poolFree(*pool, b);
    EXPECT_EQ(poolAllocate(*pool, 0), b);
    EXPECT_EQ(poolAllocate(*pool, 0), nullptr);  // both in use again
    EXPECT_EQ(pool->records.size(), 2u);
}

TEST_F(PoolTest, AddressesThatNoRecordHoldsAreIgnoredAndADoubleFreeStaysFree) {
    auto* a = static_cast<uint8_t*>(poolAllocate(*pool, 8192));
    ASSERT_NE(a, nullptr);
    int onStack = 0;
    poolFree(*pool, a + 1);  // inside the buffer, not its start
    poolFree(*pool, &onStack);
    poolFree(*pool, nullptr);
    // Still in use: the next request gets a buffer of its own.
    void* b = poolAllocate(*pool, 8192);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);

    poolFree(*pool, a);
    poolFree(*pool, a);
    EXPECT_EQ(poolAllocate(*pool, 100), a);
    void* c = poolAllocate(*pool, 100);  // a is handed out once only
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
}

TEST_F(PoolTest, RefusedMemoryYieldsNullAndLeavesNoRecordToHandOutLater) {
    oxm::platform::armFault(FaultPoint::PageAlloc, 0);
    EXPECT_EQ(poolAllocate(*pool, 4096), nullptr);
    EXPECT_TRUE(pool->records.empty());
    // Handing back null must not make a later request of that size null.
    poolFree(*pool, nullptr);
    void* p = poolAllocate(*pool, 4096);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(pool->records.size(), 1u);
}

TEST_F(PoolTest, DestroyingThePoolReleasesEveryBufferInUseOrFree) {
    void* inUse = poolAllocate(*pool, 4096);
    void* handedBack = poolAllocate(*pool, 3 * 4096);
    ASSERT_NE(inUse, nullptr);
    ASSERT_NE(handedBack, nullptr);
    poolFree(*pool, handedBack);
    ASSERT_TRUE(mapped(inUse));
    ASSERT_TRUE(mapped(handedBack));
    pool.reset();
    EXPECT_FALSE(mapped(inUse));
    EXPECT_FALSE(mapped(handedBack));
}

TEST(PoolExports, ServeFromTheLibrarysOnePool) {
    // Nothing else in this program uses the library's pool.
    void* p = OxmLib_Malloc(5000);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(pageAligned(p));
    std::memset(p, 0x33, 5000);
    OxmLib_Free(p);
    EXPECT_EQ(OxmLib_Malloc(4000), p);
    EXPECT_TRUE(allBytesAre(p, 4000, 0x33));
    void* q = OxmLib_Malloc(5000);
    EXPECT_NE(q, p);
    OxmLib_Free(q);
    OxmLib_Free(p);
}

}  // namespace
