// Opening clips written byte by byte: roles, geometry, rates, counts, the
// audio cadence, the refusals, and what a clip object owns.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;

// Constructs a clip and returns the text of any const char* it throws, or an empty string when the
// open succeeds; a clip that opens is destroyed again at the end of the try block, so the file is
// closed before this returns.
std::string thrownBy(const std::string& path) {
    try {
        OxmFile clip(path.c_str());
    } catch (const char* message) {
        return message;
    }
    return "";
}

// Builds two video fields, then two key fields when asked, then audio last, so a clip without keys
// has its audio as the third stream table entry; the byte offsets patched in the refusal test rely
// on this order.
ClipLayout standardClip(uint32_t lines, bool key, bool audio) {
    ClipLayout l;
    l.descriptors = {videoField(lines), videoField(lines)};
    if (key) {
        l.descriptors.push_back(keyField(lines));
        l.descriptors.push_back(keyField(lines));
    }
    // The audio chunk follows the line count: kAudio625 for 288 lines, kAudio525 for any other
    // count.
    if (audio) l.descriptors.push_back(audioStream(lines == 288 ? kAudio625 : kAudio525));
    return l;
}

class ClipOpen : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir, so dir is already built when file() is called; each test gets its own
    // directory.
    std::string path = dir.file("clip.oxm");
};

TEST_F(ClipOpen, ReportsGeometryRateAndChannels) {
    struct Case {
        uint32_t lines;
        bool key, audio;
        double rate;
        uint32_t audioChunk;
    } cases[] = {
        {240, false, true, 60000.0 / 1001.0, kAudio525},
        {243, true, true, 60000.0 / 1001.0, kAudio525},
        {288, true, false, 50.0, 0},
        {288, false, true, 50.0, kAudio625},
    };
    for (const Case& c : cases) {
        writeClip(path, standardClip(c.lines, c.key, c.audio), 3);
        OxmFile clip(path.c_str());
        uint32_t w = 0, h = 0;
        clip.GetRAWVideoDataResolution(w, h);
        EXPECT_EQ(w, 720u);
        EXPECT_EQ(h, c.lines);
        // Compared exactly, so the library must produce the same double as 60000.0 / 1001.0, not a
        // rounded rate.
        EXPECT_EQ(clip.GetFramesPerSecond(), c.rate);
        EXPECT_TRUE(clip.HasVideoChannel());
        EXPECT_EQ(clip.HasAlphaChannel(), c.key);
        EXPECT_EQ(clip.HasAudioChannel(), c.audio);
        EXPECT_TRUE(clip.IsFielded());
        EXPECT_EQ(clip.GetNoFrames(), 3u);
        if (c.audio) {
            uint32_t bytes = 0;
            clip.GetRAWMaxAudioSampleSize(bytes);
            EXPECT_EQ(bytes, c.audioChunk);
        } else {
            // Preset to 77 so the check below shows that the failing call leaves its output
            // untouched.
            uint32_t bytes = 77;
            try {
                clip.GetRAWMaxAudioSampleSize(bytes);
                ADD_FAILURE() << "no error for a clip without audio";
            } catch (const char* message) {
                EXPECT_STREQ(message, "No valud audio types in the stream.");
            }
            EXPECT_EQ(bytes, 77u);
        }
    }
}

TEST_F(ClipOpen, StreamMixesDecideWhatIsReported) {
    // Audio only; keys only; one video field; nothing but an unknown kind.
    ClipLayout audioOnly;
    audioOnly.descriptors = {audioStream()};
    writeClip(path, audioOnly, 0);
    {
        OxmFile clip(path.c_str());
        // Preset to 1 so the zeros prove the call writes them when the clip has no picture stream.
        uint32_t w = 1, h = 1;
        clip.GetRAWVideoDataResolution(w, h);
        EXPECT_EQ(w, 0u);
        EXPECT_EQ(h, 0u);
        EXPECT_FALSE(clip.HasVideoChannel());
        EXPECT_FALSE(clip.HasAlphaChannel());
        EXPECT_TRUE(clip.HasAudioChannel());
    }
    ClipLayout keysOnly;
    keysOnly.descriptors = {keyField(243), keyField(243)};
    writeClip(path, keysOnly, 1);
    {
        OxmFile clip(path.c_str());
        uint32_t w = 0, h = 0;
        clip.GetRAWVideoDataResolution(w, h);
        // With no video, the key fields alone still supply the width and height.
        EXPECT_EQ(w, 720u);
        EXPECT_EQ(h, 243u);
        EXPECT_FALSE(clip.HasVideoChannel());
        EXPECT_TRUE(clip.HasAlphaChannel());
    }
    ClipLayout oneField;
    oneField.descriptors = {videoField(240)};
    writeClip(path, oneField, 1);
    {
        OxmFile clip(path.c_str());
        EXPECT_TRUE(clip.HasVideoChannel());
        AlignedBuffer buf(kVideo240);
        // v2 starts true so the read must clear it for the second field, which this clip lacks.
        bool v1 = false, v2 = true;
        clip.ReadData(0, buf.data, &v1, buf.data, &v2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(v1);
        EXPECT_FALSE(v2);
    }
    ClipLayout nothing;
    Descriptor odd;
    // A kind that is neither picture nor audio; the clip still opens, reports no channels, and
    // cannot be cut.
    odd.kind = 3;
    odd.chunkSize = 512;
    odd.hasChunk = false;
    nothing.descriptors = {odd};
    writeClip(path, nothing, 0);
    {
        OxmFile clip(path.c_str());
        EXPECT_FALSE(clip.HasVideoChannel());
        EXPECT_FALSE(clip.HasAudioChannel());
        EXPECT_FALSE(clip.CutOxm(0));
    }
}

TEST_F(ClipOpen, RefusalsRaiseTheOpenErrorAndLeaveNothingOpen) {
    // Rewrites a valid two-frame clip, then overwrites bytes at a fixed offset: the stream count
    // sits at 12 in a 24-byte header, and each stream entry is 24 bytes with its format at +2 and
    // chunk size at +4.
    auto corrupt = [&](size_t at, std::vector<uint8_t> bytes) {
        writeClip(path, standardClip(240, false, true), 2);
        std::vector<uint8_t> all = readWholeFile(path);
        std::memcpy(all.data() + at, bytes.data(), bytes.size());
        writeWholeFile(path, all);
    };
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"empty file", [&] { writeWholeFile(path, {}); }},
        {"23 bytes", [&] {
             std::vector<uint8_t> head = headerBlock(standardClip(240, false, false));
             head.resize(23);
             writeWholeFile(path, head);
         }},
        {"bad magic", [&] { corrupt(0, {'F', 'M', 'T', 'S'}); }},
        {"version 2", [&] { corrupt(4, {2}); }},
        {"no streams", [&] { corrupt(12, {0, 0, 0, 0}); }},
        {"negative count", [&] { corrupt(12, {0xff, 0xff, 0xff, 0xff}); }},
        {"huge count", [&] { corrupt(12, {0xff, 0xff, 0xff, 0x7f}); }},
        {"picture format 9", [&] { corrupt(24 + 2, {9, 0}); }},
        {"audio format 3", [&] { corrupt(24 * 3 + 2, {3, 0}); }},
        {"part-sector chunk", [&] { corrupt(24 + 4, {1, 0x46, 0x05, 0}); }},
        {"table cut short", [&] {
             ClipLayout l = standardClip(240, false, true);
             // With dataStart zeroed, the file is cut to the header, two full entries and 10 bytes
             // of the third, so the table runs past the end.
             l.dataStart = 0;
             std::vector<uint8_t> head = headerBlock(l);
             head.resize(24 + 24 * 2 + 10);
             writeWholeFile(path, head);
         }},
    };
    // Descriptors are counted before the loop and after each refusal, so a failed open must close
    // whatever it opened.
    const int before = openDescriptorCount();
    for (const Case& c : cases) {
        c.make();
        EXPECT_EQ(thrownBy(path), "Could not open the file.") << c.what;
        EXPECT_EQ(openDescriptorCount(), before) << c.what;
    }
}

TEST_F(ClipOpen, HostileSizesOpenOrRefuseWithoutHarm) {
    // dataStart far beyond the end of the file: no records, nothing cached.
    ClipLayout far = standardClip(240, false, true);
    // Places dataStart 1 GiB into a file that holds only its header, so no record is complete and
    // the count is zero.
    far.dataStart = 0x40000000u;
    writeWholeFile(path, headerBlock(far));
    {
        OxmFile clip(path.c_str());
        EXPECT_EQ(clip.GetNoFrames(), 0u);
        AlignedBuffer buf(kVideo240);
        bool ok = true;
        clip.ReadData(0, buf.data, &ok, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_FALSE(ok);
    }
    // ... and so far that the chunk offsets would pass 32 bits: refused.
    far.dataStart = 0xFFFFFE00u;
    writeWholeFile(path, headerBlock(far));
    EXPECT_EQ(thrownBy(path), "Could not open the file.");
    // Records of no size: no count to give, no division by zero.
    ClipLayout zero = standardClip(240, false, true);
    zero.useChunkSum = false;
    zero.frameRecordSize = 0;
    writeClip(path, zero, 0);
    // The clip is zero-padded to 1 MiB, so data follows the header but each record has size zero.
    writeWholeFile(path, [&] { auto b = readWholeFile(path); b.resize(1 << 20); return b; }());
    {
        OxmFile clip(path.c_str());
        EXPECT_EQ(clip.GetNoFrames(), 0u);
    }
    // Chunk sizes near 2^32 that run the record-0 offsets past 32 bits.
    ClipLayout huge;
    Descriptor big = videoField(240);
    // Two chunks of this size place the second chunk's offset past 2^32 within record 0.
    big.chunkSize = 0xFFFFFE00u;
    huge.descriptors = {big, big};
    huge.useChunkSum = false;
    huge.frameRecordSize = 0xFFFFFE00u;
    writeWholeFile(path, headerBlock(huge));
    EXPECT_EQ(thrownBy(path), "Could not open the file.");
}

// A failed open leaves no file behind, a missing name included, and never
// touches a file that was there before.
TEST_F(ClipOpen, AFailedOpenCreatesNothingAndTouchesNoExistingFile) {
    const std::string missing = dir.file("missing.oxm");
    EXPECT_EQ(thrownBy(missing), "Could not open the file.");
    // access returns 0 only when the file exists, so nonzero means the failed open created
    // nothing.
    EXPECT_NE(::access(missing.c_str(), F_OK), 0) << "the failed open left a file behind";
    // A missing folder fails earlier and with a different message than a missing file in an
    // existing folder.
    EXPECT_EQ(thrownBy(dir.file("no/such/folder.oxm")), "Could not open unaligned file handle.");

    const std::string empty = dir.file("empty.oxm");
    writeWholeFile(empty, {});
    EXPECT_EQ(thrownBy(empty), "Could not open the file.");
    EXPECT_EQ(::access(empty.c_str(), F_OK), 0) << "an existing empty file was removed";
    const std::string text = dir.file("notes.oxm");
    const std::vector<uint8_t> notes = {'n', 'o', 't', 'e', 's'};
    writeWholeFile(text, notes);
    EXPECT_EQ(thrownBy(text), "Could not open the file.");
    // The bytes are compared after the refused open, showing it never wrote to the file.
    EXPECT_TRUE(readWholeFile(text) == notes);
}

// Frame numbers are 32-bit: a sparse file of 2^32 records of 512 bytes is
// refused with its reason (its count would wrap to 0), one of 2^32 - 1 opens
// and counts them all.
TEST_F(ClipOpen, MoreFrameRecordsThanAFrameNumberReachesAreRefused) {
    ClipLayout layout;
    Descriptor sector;
    sector.kind = 1;
    sector.format = 8;
    sector.chunkSize = 512;
    sector.bytesPerLine = 1440;
    sector.linesPerField = 240;
    layout.descriptors = {sector};
    for (const uint64_t records : {uint64_t{1} << 32, (uint64_t{1} << 32) - 1}) {
        SCOPED_TRACE(records);
        writeClip(path, layout, 0);
        // truncate makes the file sparse: 512 bytes before the records plus records × 512, so 2^32
        // records need no disk space.
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(512 + records * 512)), 0);
        if (records > UINT32_MAX) {
            EXPECT_EQ(thrownBy(path), "Could not open the file.");
            // A refusal also leaves a code and a reason that names the record count, besides the
            // thrown message.
            EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_UNSUPPORTED);
            EXPECT_NE(std::string(OxmLib_LastError()).find("4294967296 frame records"), std::string::npos)
                << OxmLib_LastError();
            // The flat count call refuses the same file and answers 0.
            EXPECT_EQ(ReadOxmNumberOfFrames(path.c_str()), 0u);
        } else {
            OxmFile clip(path.c_str());
            // 2^32 - 1 is the largest count a 32-bit frame number holds, so it is reported in
            // full.
            EXPECT_EQ(clip.GetNoFrames(), records);
        }
        ::unlink(path.c_str());
    }
}

TEST_F(ClipOpen, CadenceComesFromTheFirstFiveHeaders) {
    ClipLayout l;
    l.descriptors = {audioStream()};
    struct Case {
        uint32_t frames;
        std::vector<uint32_t> written;
        std::vector<uint32_t> cadence;
    } cases[] = {
        {0, {1601}, {1601, 1601, 1602, 1602, 1602}},
        {2, {1602, 1601}, {1602, 1601, 1601, 1602, 1602}},
        {7, {1600, 1601, 1603, 1602, 1602}, {1600, 1601, 1603, 1602, 1602}},
    };
    for (const Case& c : cases) {
        writeClip(path, l, c.frames, c.written);
        OxmFile clip(path.c_str());
        // Positions beyond the written headers take the expected values listed in each case; seven
        // frames with five headers give back those five unchanged.
        for (uint32_t f = 0; f < 5; ++f) EXPECT_EQ(clip.GetNoSamples(f), c.cadence[f]) << c.frames << " frames";
        EXPECT_EQ(clip.GetNoFrames(), c.frames);
    }
    // No rate fixed by any descriptor: the 625-line total.
    ClipLayout odd;
    odd.descriptors = {audioStream(13824)};
    writeClip(path, odd, 0);
    OxmFile clip(path.c_str());
    // The expected value is 60000/1001 rounded to float precision, unlike the exact double used
    // for the standard rates.
    EXPECT_EQ(clip.GetFramesPerSecond(), 59.940059661865234);
    EXPECT_EQ(clip.GetNoSamples(0), 1920u);
}

TEST_F(ClipOpen, FrameCountIsCachedFromTheFirstAsking) {
    ClipLayout l = standardClip(240, false, false);
    writeClip(path, l, 4);
    OxmFile clip(path.c_str());
    EXPECT_EQ(clip.GetNoFrames(), 4u);
    // A record cut short does not count; the cache does not see later growth.
    std::vector<uint8_t> all = readWholeFile(path);
    // Two whole records plus 100 bytes are appended; the partial 100 bytes do not count, so a
    // fresh open sees 4 + 2 = 6.
    all.resize(all.size() + l.recordSize() * 2 + 100);
    writeWholeFile(path, all);
    // The open object kept its first answer.
    EXPECT_EQ(clip.GetNoFrames(), 4u);
    OxmFile fresh(path.c_str());
    EXPECT_EQ(fresh.GetNoFrames(), 6u);
}

TEST_F(ClipOpen, BuiltClipOfOneBlockCountsZeroAndCachesIt) {
    // The clip is built by the library, not written byte by byte; it holds a single block and no
    // frame record.
    ASSERT_TRUE(BuildOxmFile(path.c_str(), 720, 480, true, false, true));
    OxmFile clip(path.c_str());
    // The count was taken at open to derive the cadence, so later growth stays hidden.
    EXPECT_EQ(clip.GetNoFrames(), 0u);  // asked at open for the cadence, and cached
    std::vector<uint8_t> all = readWholeFile(path);
    // Ten whole records of two 240-line fields and 525-line audio, which a cached count must not
    // see.
    all.resize(all.size() + 10 * (2 * kVideo240 + kAudio525));
    writeWholeFile(path, all);
    EXPECT_EQ(clip.GetNoFrames(), 0u);
}

TEST_F(ClipOpen, HandleConstructedClipLeavesTheHandleOpen) {
    writeClip(path, standardClip(240, false, true), 2);
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    {
        // Constructed on the caller's descriptor, which the clip uses but does not own.
        OxmFile clip(fd);
        EXPECT_EQ(clip.GetNoFrames(), 2u);
        std::vector<uint8_t> buf(kVideo240);
        bool ok = false;
        clip.ReadData(1, buf.data(), &ok, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(ok);
        EXPECT_EQ(buf[5], pictureByte(1, 0, 5));
    }
    // F_GETFD returns -1 on a closed descriptor; 0 means it is still open and has no close-on-exec
    // flag.
    EXPECT_EQ(::fcntl(fd, F_GETFD), 0) << "the caller's descriptor was closed";
    ::close(fd);

    writeWholeFile(path, {1, 2, 3});
    const int bad = ::open(path.c_str(), O_RDWR);
    try {
        OxmFile clip(bad);
        ADD_FAILURE() << "a three-byte file opened";
    } catch (const void*) {
    }
    EXPECT_EQ(::fcntl(bad, F_GETFD), 0);
    ::close(bad);
}

TEST_F(ClipOpen, CopiesShareFilesAndOutliveTheirSource) {
    writeClip(path, standardClip(240, false, true), 3);
    // Taken before the source opens, so before + 1 means the source, its copy and the assigned
    // clip share one descriptor.
    const int before = openDescriptorCount();
    auto source = std::make_unique<OxmFile>(path.c_str());
    OxmFile copy(*source);
    auto assigned = std::make_unique<OxmFile>();
    *assigned = *source;
    *assigned = *assigned;
    EXPECT_EQ(openDescriptorCount(), before + 1);
    source.reset();
    AlignedBuffer buf(kVideo240);
    bool ok = false;
    // Reads the second field of frame 2 through the copy after the source is gone.
    copy.ReadData(2, nullptr, nullptr, buf.data, &ok, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(buf.data[1000], pictureByte(2, 1, 1000));
    EXPECT_EQ(copy.GetNoFrames(), 3u);
    EXPECT_EQ(assigned->GetFramesPerSecond(), 60000.0 / 1001.0);
    copy = OxmFile();  // lets go of one holder; the file stays open for the other
    EXPECT_EQ(openDescriptorCount(), before + 1);
    // The last holder is released here, and only then is the descriptor closed.
    assigned.reset();
    EXPECT_EQ(openDescriptorCount(), before);
}

}  // namespace
