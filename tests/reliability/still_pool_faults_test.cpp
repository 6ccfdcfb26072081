// Faults walked through the whole life of a still over tool-made images (a
// BMP, a JFIF JPEG, a Targa with alpha) and through the buffer pool. A still
// that meets a fault raises one of its messages or delivers nothing; when it
// delivers, it delivers the exact picture. It hands every pool buffer back
// and leaves no descriptor open. The pool hands out null for a refused
// request and goes on serving the others.
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "fault_walk.h"
#include "base/buffer_pool.h"
#include "flat/library_state.h"
#include "still/oxm_file_still.h"
#include "temp_dir.h"

namespace {

using oxmtest::AlignedBuffer;
using reliability::FaultCase;
using reliability::FaultPoint;

constexpr int64_t kShortBytes = 5;

size_t poolBuffersInUse() {
    size_t n = 0;
    for (const oxm::BufferRecord& r : oxm::libraryPool()->records) n += r.inUse ? 1 : 0;
    return n;
}

// Takes every free buffer of the library's pool for its lifetime, so that
// what is asked of the pool meanwhile has to come from the system.
class PoolDrain {
public:
    PoolDrain() {
        while (void* p = OxmLib_Malloc(0)) held.push_back(p);
    }
    ~PoolDrain() {
        for (void* p : held) OxmLib_Free(p);
    }
    PoolDrain(const PoolDrain&) = delete;
    PoolDrain& operator=(const PoolDrain&) = delete;

private:
    std::vector<void*> held;
};

struct Delivery {
    std::string thrown;
    uint32_t width = 0, height = 0;
    bool alpha = false;
    bool videoDone = false, keyDone = false;
    std::vector<uint8_t> video, key;
};

// The still's life as the open-file cache leads it: size and alpha, then one
// frame into buffers of the size a clean load reports.
Delivery lifeOfAStill(OxmFile& still, uint32_t width, uint32_t height) {
    Delivery d;
    try {
        still.GetRAWVideoDataResolution(d.width, d.height);
        d.alpha = still.HasAlphaChannel();
        AlignedBuffer video(size_t{2} * width * height), key(size_t{width} * height);
        still.ReadData(0, video.data, &d.videoDone, nullptr, nullptr, key.data, &d.keyDone, nullptr, nullptr,
                       nullptr, nullptr);
        EXPECT_TRUE(reliability::guardIntact(video)) << "written past the video buffer";
        EXPECT_TRUE(reliability::guardIntact(key)) << "written past the key buffer";
        if (d.videoDone) d.video.assign(video.data, video.data + video.size);
        if (d.keyDone) d.key.assign(key.data, key.data + key.size);
    } catch (const char* message) {
        d.thrown = message;
    }
    return d;
}

class StillFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(StillFaults, AStillRaisesDeliversNothingOrDeliversTheExactPicture) {
    const FaultCase fault = GetParam();
    for (const char* image : {"rgb24.bmp", "colour420.jpg", "rgba32.tga"}) {
        SCOPED_TRACE(image);
        const std::string path = std::string(OXM_RELIABILITY_STILLS) + "/" + image;
        Delivery clean;
        {
            uint32_t w = 0, h = 0;
            OxmFile_Still(path.c_str()).GetRAWVideoDataResolution(w, h);
            OxmFile_Still still(path.c_str());
            clean = lifeOfAStill(still, w, h);
        }
        ASSERT_EQ(clean.thrown, "");
        ASSERT_TRUE(clean.videoDone);
        ASSERT_EQ(clean.keyDone, clean.alpha);

        const size_t inUse = poolBuffersInUse();
        std::unique_ptr<PoolDrain> drain;
        std::unique_ptr<OxmFile_Still> still;
        Delivery got;
        reliability::WalkSteps steps;
        steps.setUp = [&] {
            drain.reset(new PoolDrain);
            still.reset(new OxmFile_Still(path.c_str()));
        };
        steps.run = [&] { got = lifeOfAStill(*still, clean.width, clean.height); };
        steps.check = [&](int64_t hit) {
            still.reset();
            drain.reset();
            EXPECT_EQ(poolBuffersInUse(), inUse) << "a pool buffer was not handed back";
            if (hit < 0) {
                EXPECT_EQ(got.thrown, "");
                EXPECT_TRUE(got.videoDone);
            }
            if (!got.thrown.empty()) {
                static const std::set<std::string> messages = {"Not valid file type,", "Could not open the file",
                                                               "Could not open file."};
                EXPECT_EQ(messages.count(got.thrown), 1u) << got.thrown;
                return;
            }
            // Whatever was delivered is the picture itself, never a damaged one.
            if (got.videoDone) {
                EXPECT_EQ(got.width, clean.width);
                EXPECT_EQ(got.height, clean.height);
                EXPECT_TRUE(got.video == clean.video) << "a damaged picture was delivered as good";
            }
            if (got.keyDone) {
                EXPECT_TRUE(got.key == clean.key) << "a damaged key plane was delivered as good";
            }
        };
        const uint32_t calls = reliability::walkFault(fault, steps);
        // Both decoders open and read through the system seam, and a still
        // whose pool is empty takes its picture from the system.
        if (fault.point == FaultPoint::Open || fault.point == FaultPoint::Read || fault.point == FaultPoint::PageAlloc) {
            EXPECT_GT(calls, 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFault, StillFaults, ::testing::ValuesIn(reliability::everyFault(kShortBytes)),
                         reliability::CaseName());

// The pool, fresh, under refused page allocations: every request needs new
// memory, and the refused one alone comes back null.
TEST(PoolFaults, ARefusedRequestIsNullAndTheOthersAreServed) {
    for (const FaultCase& fault : reliability::everyFault(kShortBytes)) {
        SCOPED_TRACE(fault.name);
        const uint32_t sizes[] = {4096, 100, 70000, 1, 3 * 4096 + 5};
        std::unique_ptr<oxm::BufferPool> pool;
        std::vector<void*> got;
        reliability::WalkSteps steps;
        steps.setUp = [&] {
            pool.reset(new oxm::BufferPool);
            got.clear();
        };
        steps.run = [&] {
            for (uint32_t size : sizes) got.push_back(oxm::poolAllocate(*pool, size));
        };
        steps.check = [&](int64_t hit) {
            const bool takesIt = fault.point == FaultPoint::PageAlloc;
            std::set<void*> distinct;
            size_t refused = 0;
            for (size_t i = 0; i < got.size(); ++i) {
                const bool shouldFail = takesIt && hit >= 0 && static_cast<int64_t>(i) >= hit &&
                                        (fault.persistent() || static_cast<int64_t>(i) == hit);
                EXPECT_EQ(got[i] == nullptr, shouldFail) << "request " << i;
                if (got[i] == nullptr) {
                    ++refused;
                    continue;
                }
                distinct.insert(got[i]);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(got[i]) % 4096, 0u);
                const uint8_t* bytes = static_cast<const uint8_t*>(got[i]);
                for (uint32_t b = 0; b < sizes[i]; ++b) ASSERT_EQ(bytes[b], 0) << "a new buffer is not zero-filled";
                std::memset(got[i], 0x77, sizes[i]);
            }
            EXPECT_EQ(distinct.size(), got.size() - refused);
            // The pool keeps going: a refused size is served once memory is to be had.
            for (size_t i = 0; i < got.size(); ++i) {
                if (got[i] == nullptr) {
                    EXPECT_NE(oxm::poolAllocate(*pool, sizes[i]), nullptr);
                }
            }
            pool.reset();
        };
        const uint32_t calls = reliability::walkFault(fault, steps);
        EXPECT_EQ(calls, fault.point == FaultPoint::PageAlloc ? 5u : 0u);
    }
}

TEST(PoolFaults, TheLibraryPoolReturnsNullWhenTheSystemRefusesAndRecovers) {
    reliability::Disarm disarm;
    PoolDrain drain;
    oxm::platform::armFault(FaultPoint::PageAlloc, 0);
    EXPECT_EQ(OxmLib_Malloc(12345), nullptr);
    void* p = OxmLib_Malloc(12345);
    ASSERT_NE(p, nullptr);
    OxmLib_Free(p);
    EXPECT_EQ(OxmLib_Malloc(12000), p) << "the buffer served after the refusal is reused";
    OxmLib_Free(p);
}

}  // namespace
