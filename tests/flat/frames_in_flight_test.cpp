// Frames read into the caller's buffers with several reads in flight: the
// same bytes as the fixture wrote, handed back in the order submitted,
// whatever the buffers' alignment and however many are queued.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OxmFile.h"
#include "clip/read_ahead.h"
#include "flat_fixture.h"
#include "temp_dir.h"

namespace {

using flattest::clipLayout;
using flattest::expectedChunk;
using flattest::PoolBuffer;

constexpr uint32_t kFrames = 10;
constexpr uint32_t kFieldDone = 1 | 2 | 4 | 8;

// A frame's buffers: pool memory (4096-aligned, read straight into) or the
// same memory one byte in (through the object's own memory).
struct Buffers {
    Buffers(const oxmtest::ClipLayout& layout, bool aligned) {
        fb.size = sizeof fb;
        // Buffer order of OxmFrameBuffers matches the fixture's descriptors.
        for (size_t d = 0; d < 4; ++d) {
            const uint32_t bytes = layout.descriptors[d].chunkSize;
            memory.push_back(std::make_unique<PoolBuffer>(bytes + 4096));
            fb.field[d] = memory.back()->get() + (aligned ? 0 : 1);
            fb.fieldBytes[d] = bytes;
        }
        memory.push_back(std::make_unique<PoolBuffer>(layout.descriptors[4].chunkSize));
        fb.samples = memory.back()->get();
        fb.samplesBytes = layout.descriptors[4].chunkSize;
    }
    std::vector<uint8_t> field(size_t d, uint32_t bytes) const {
        const uint8_t* at = static_cast<const uint8_t*>(fb.field[d]);
        return std::vector<uint8_t>(at, at + bytes);
    }
    // Every field and the bare samples are those the fixture wrote.
    void expectFrame(const oxmtest::ClipLayout& layout, uint32_t frame) const {
        for (size_t d = 0; d < 4; ++d) {
            EXPECT_EQ(field(d, layout.descriptors[d].chunkSize), expectedChunk(layout, d, frame))
                << "frame " << frame << ", field " << d;
        }
        const std::vector<uint8_t> audio = expectedChunk(layout, 4, frame);
        const uint32_t samples = oxmtest::readU32(audio, 4) / 8;
        EXPECT_EQ(fb.sampleCount, samples) << "frame " << frame;
        const uint8_t* got = static_cast<const uint8_t*>(fb.samples);
        EXPECT_EQ(std::vector<uint8_t>(got, got + samples * 8),
                  std::vector<uint8_t>(audio.begin() + 16, audio.begin() + 16 + samples * 8))
            << "frame " << frame;
    }
    std::vector<std::unique_ptr<PoolBuffer>> memory;
    OxmFrameBuffers fb{};
};

struct Standard {
    uint32_t lines;
    uint32_t audioChunk;
};

class FramesInFlight : public ::testing::TestWithParam<Standard> {
protected:
    void SetUp() override {
        layout = clipLayout(GetParam().lines, true, true, true, GetParam().audioChunk);
        path = dir.file("flight.oxm");
        oxmtest::writeClip(path, layout, kFrames);
    }
    oxmtest::TempDir dir;
    std::string path;
    oxmtest::ClipLayout layout;
};

// Eight reads in flight, a ninth refused starting nothing; then each wait
// hands back the oldest, byte for byte, and one freed place takes the next.
TEST_P(FramesInFlight, EightInFlightCompleteInOrderByteForByte) {
    for (bool aligned : {true, false}) {
        SCOPED_TRACE(aligned ? "aligned buffers" : "unaligned buffers");
        OxmFile clip(path.c_str());
        std::vector<std::unique_ptr<Buffers>> frames;
        for (uint32_t n = 0; n < kFrames; ++n) frames.push_back(std::make_unique<Buffers>(layout, aligned));
        for (uint32_t n = 0; n < 8; ++n) ASSERT_TRUE(OxmFile_SubmitRead(clip, n, &frames[n]->fb)) << OxmLib_LastError();
        EXPECT_FALSE(OxmFile_SubmitRead(clip, 8, &frames[8]->fb));
        EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
        for (uint32_t n = 0; n < kFrames; ++n) {
            OxmFrameBuffers* done = nullptr;
            ASSERT_TRUE(OxmFile_WaitRead(clip, &done, UINT32_MAX)) << OxmLib_LastError();
            ASSERT_EQ(done, &frames[n]->fb) << "the reads complete in the order submitted";
            EXPECT_EQ(done->done, kFieldDone | 16u);
            frames[n]->expectFrame(layout, n);
            if (n + 8 < kFrames) {
                ASSERT_TRUE(OxmFile_SubmitRead(clip, n + 8, &frames[n + 8]->fb));
            }
        }
        OxmFrameBuffers* none = nullptr;
        EXPECT_FALSE(OxmFile_WaitRead(clip, &none, 0));
        EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
        EXPECT_EQ(none, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Standards, FramesInFlight,
                         ::testing::Values(Standard{240, oxmtest::kAudio525}, Standard{243, oxmtest::kAudio525},
                                           Standard{288, oxmtest::kAudio625}),
                         [](const ::testing::TestParamInfo<Standard>& info) {
                             return "lines" + std::to_string(info.param.lines);
                         });

class FlightEdges : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("edges.oxm");
        oxmtest::writeClip(path, layout, 4);
    }
    oxmtest::TempDir dir;
    std::string path;
    const oxmtest::ClipLayout layout = clipLayout(240, true, true, true);
};

// A buffer too small, or buffers of a size this library does not know, are
// refused before anything is in flight.
TEST_F(FlightEdges, BuffersTooSmallAreRefusedAndNothingIsInFlight) {
    OxmFile clip(path.c_str());
    struct Case {
        const char* what;
        void (*spoil)(OxmFrameBuffers&);
    } cases[] = {
        {"field 2 a byte short", [](OxmFrameBuffers& b) { b.fieldBytes[1] -= 1; }},
        {"samples a byte short", [](OxmFrameBuffers& b) { b.samplesBytes = 1601 * 8 - 1; }},
        {"an older, shorter structure", [](OxmFrameBuffers& b) { b.size = 8; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffers frame(layout, true);
        c.spoil(frame.fb);
        EXPECT_FALSE(OxmFile_SubmitRead(clip, 0, &frame.fb));
        EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
        OxmFrameBuffers* done = nullptr;
        EXPECT_FALSE(OxmFile_WaitRead(clip, &done, 0));
        EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT) << "nothing was left in flight";
    }
    EXPECT_FALSE(OxmFile_SubmitRead(clip, 0, nullptr));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
}

// A read held back from the disk is still in flight when the wait's time is
// up (IO), and is handed back whole once let go.
TEST_F(FlightEdges, AWaitThatTimesOutLeavesTheReadInFlight) {
    OxmFile clip(path.c_str());
    Buffers frame(layout, true);
    oxm::holdFlights(clip, true);
    ASSERT_TRUE(OxmFile_SubmitRead(clip, 1, &frame.fb));
    OxmFrameBuffers* done = nullptr;
    EXPECT_FALSE(OxmFile_WaitRead(clip, &done, 0));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_IO);
    EXPECT_NE(std::string(OxmLib_LastError()).find("frame 1: still in flight"), std::string::npos)
        << OxmLib_LastError();
    EXPECT_EQ(done, nullptr);
    oxm::holdFlights(clip, false);
    ASSERT_TRUE(OxmFile_WaitRead(clip, &done, UINT32_MAX)) << OxmLib_LastError();
    EXPECT_EQ(done, &frame.fb);
    frame.expectFrame(layout, 1);
}

// Another operation on the object first lets every read land: a read of a
// frame held in flight and then written sees the bytes before the write.
TEST_F(FlightEdges, AnotherOperationWaitsForTheReadsInFlight) {
    OxmFile clip(path.c_str());
    Buffers frame(layout, true);
    oxm::holdFlights(clip, true);
    ASSERT_TRUE(OxmFile_SubmitRead(clip, 2, &frame.fb));
    PoolBuffer changed(layout.descriptors[0].chunkSize);
    std::memset(changed.get(), 0x5A, changed.size());
    bool written = false;
    clip.WriteData(2, changed.get(), &written, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(written);
    OxmFrameBuffers* done = nullptr;
    ASSERT_TRUE(OxmFile_WaitRead(clip, &done, 0)) << OxmLib_LastError();
    frame.expectFrame(layout, 2);
}

// Destroyed with reads in flight: they land before the object goes, and
// the caller's buffers hold the frames.
TEST_F(FlightEdges, DestructionWaitsForTheReadsInFlight) {
    std::vector<std::unique_ptr<Buffers>> frames;
    {
        OxmFile clip(path.c_str());
        for (uint32_t n = 0; n < 4; ++n) {
            frames.push_back(std::make_unique<Buffers>(layout, true));
            ASSERT_TRUE(OxmFile_SubmitRead(clip, n, &frames[n]->fb));
        }
    }
    for (uint32_t n = 0; n < 4; ++n) {
        for (size_t d = 0; d < 4; ++d) {
            EXPECT_EQ(frames[n]->field(d, layout.descriptors[d].chunkSize), expectedChunk(layout, d, n));
        }
    }
}

// Past the end: nothing done, the file's end named as ReadData names it;
// the reads before it are unharmed.
TEST_F(FlightEdges, AReadPastTheEndFailsAsReadDataWould) {
    for (bool aligned : {true, false}) {
        OxmFile clip(path.c_str());
        Buffers last(layout, aligned), past(layout, aligned);
        ASSERT_TRUE(OxmFile_SubmitRead(clip, 3, &last.fb));
        ASSERT_TRUE(OxmFile_SubmitRead(clip, 4, &past.fb));
        OxmFrameBuffers* done = nullptr;
        ASSERT_TRUE(OxmFile_WaitRead(clip, &done, UINT32_MAX));
        last.expectFrame(layout, 3);
        EXPECT_FALSE(OxmFile_WaitRead(clip, &done, UINT32_MAX));
        EXPECT_EQ(done, &past.fb);
        EXPECT_EQ(past.fb.done, 0u);
        EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_END);
        EXPECT_NE(std::string(OxmLib_LastError()).find("frame 4, audio: the file ends 0"), std::string::npos)
            << OxmLib_LastError();
    }
}

}  // namespace
