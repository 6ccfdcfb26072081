// Clips, stills and sound chunks judged from bytes a caller read itself:
// the same answers as the calls that open the file.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OxmFile.h"
#include "clip_fixture.h"
#include "temp_dir.h"

namespace {

using namespace oxmtest;

// One probe input: the file name it is judged under and the leading bytes. The name matters for
// kinds known by extension, such as the bitmap case.
struct ProbeCase {
    const char* name;
    std::string fileName;
    std::vector<uint8_t> bytes;
};

// The byte count is passed explicitly because the signatures contain embedded NUL bytes that would
// end a C string.
std::vector<uint8_t> bytesOf(const char* text, size_t count) { return std::vector<uint8_t>(text, text + count); }

const ProbeCase kProbeCases[] = {
    {"clip", "a.bin", bytesOf("FMTR\1\0\0\0\0\2\0\0", 12)},
    {"clipOfTenBytes", "a.bin", bytesOf("FMTR\1\0\0\0\0\2", 10)},
    {"magicCutShort", "a.oxm", bytesOf("FMTR\1\0\0\0\0", 9)},
    {"jpegAnyName", "a.txt", bytesOf("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11)},
    {"pngSignature", "noext", bytesOf("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)},
    {"bitmapByName", "a.bmp", bytesOf("not a bitmap at all", 19)},
    {"otherBytes", "a.dat", bytesOf("hello, world", 12)},
    {"empty", "a.dat", {}},
};

class ProbeBytes : public ::testing::TestWithParam<ProbeCase> {};

// The same bytes are written to a file of the case's name. The answer of OxmProbeBytes must match
// IsOxm on that file.
TEST_P(ProbeBytes, ClassifyAsIsOxmClassifiesTheFile) {
    const ProbeCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file(c.fileName);
    writeWholeFile(path, c.bytes);
    const OXMLIB_TYPE ofFile = IsOxm(path.c_str());
    EXPECT_EQ(OxmProbeBytes(c.bytes.data(), c.bytes.size(), path.c_str()), ofFile);
    // Any bytes beyond the first few change nothing.
    std::vector<uint8_t> longer = c.bytes;
    longer.resize(c.bytes.size() + 4096, 0x5A);
    // Padding is only compared for inputs that already hold 16 bytes, so the added 0x5A bytes fall
    // beyond the leading bytes these cases supply.
    if (c.bytes.size() >= 16) {
        EXPECT_EQ(OxmProbeBytes(longer.data(), longer.size(), path.c_str()), ofFile);
    }
}

// Each generated test is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Kinds, ProbeBytes, ::testing::ValuesIn(kProbeCases),
                         [](const ::testing::TestParamInfo<ProbeCase>& i) { return std::string(i.param.name); });

// Without a file name, only signature-bearing kinds are found. A null pointer with a nonzero size
// is refused as an argument error rather than read.
TEST(ProbeBytesAlone, KnowsTheKindsThatCarryASignatureWithoutAName) {
    const std::vector<uint8_t> clip = bytesOf("FMTR\1\0\0\0\0\2", 10);
    EXPECT_EQ(OxmProbeBytes(clip.data(), clip.size(), nullptr), OXMLIB_TYPE_CLIP);
    const std::vector<uint8_t> jpeg = bytesOf("\xFF\xD8\xFF\xE0", 4);
    EXPECT_EQ(OxmProbeBytes(jpeg.data(), jpeg.size(), nullptr), OXMLIB_TYPE_STILL);
    EXPECT_EQ(OxmProbeBytes(nullptr, 0, nullptr), OXMLIB_TYPE_NONE);
    EXPECT_EQ(OxmProbeBytes(nullptr, 10, "a.oxm"), OXMLIB_TYPE_NONE);
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
}

// A layout to write with the fixture: its descriptors and the offset where frame data starts.
struct LayoutCase {
    const char* name;
    std::vector<Descriptor> descriptors;
    uint32_t dataStart;
};

const LayoutCase kLayoutCases[] = {
    {"f576Sound", {videoField(288), videoField(288), audioStream(kAudio625)}, 512},
    {"f480KeySound", {videoField(240), videoField(240), keyField(240), keyField(240), audioStream()}, 1024},
    {"f486", {videoField(243), videoField(243)}, 512},
};

class ParseLayout : public ::testing::TestWithParam<LayoutCase> {};

OxmClipLayout scribbledLayout() {
    OxmClipLayout layout;
    std::memset(&layout, 0xAB, sizeof layout);
    layout.size = sizeof layout;
    return layout;
}

TEST_P(ParseLayout, GivesTheOpenFilesLayoutAndAsksForTheBytesItLacks) {
    const LayoutCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("take.oxm");
    ClipLayout fixture;
    fixture.descriptors = c.descriptors;
    fixture.dataStart = c.dataStart;
    writeClip(path, fixture, 2);
    const std::vector<uint8_t> file = readWholeFile(path);

    OxmClipLayout ofFile = scribbledLayout();
    ASSERT_TRUE(GetOxmLayout(path.c_str(), &ofFile)) << OxmLib_LastError();
    CloseOxmFile(path.c_str());

    // A framework reads a little, asks, reads what it is told, asks again.
    size_t have = 8;
    OxmClipLayout parsed = scribbledLayout();
    int asks = 0;
    // On each failure the error is END, and parsed.dataStart holds how many bytes the parser
    // needs, not the clip's data start. The loop grows `have` to that figure and must succeed
    // within two asks.
    while (!OxmParseLayout(file.data(), have, &parsed)) {
        ASSERT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_END) << OxmLib_LastError();
        ASSERT_GT(parsed.dataStart, have);
        have = static_cast<size_t>(parsed.dataStart);
        ASSERT_LT(++asks, 3);
    }
    // The header needs 24 bytes plus 24 per descriptor; for example, five descriptors need 24 +
    // 120 = 144 bytes.
    EXPECT_EQ(have, 24 + 24 * c.descriptors.size());
    // Once parsed, the layout matches the one GetOxmLayout gave for the opened file, field for
    // field, including the real dataStart.
    EXPECT_EQ(std::memcmp(&parsed, &ofFile, sizeof parsed), 0);

    // One byte short of the table is still too few.
    OxmClipLayout shortOne = scribbledLayout();
    // With one byte too few, the error is still END, and the asked-for size stays at the full
    // table length.
    EXPECT_FALSE(OxmParseLayout(file.data(), have - 1, &shortOne));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_END);
    EXPECT_EQ(shortOne.dataStart, have);
}

INSTANTIATE_TEST_SUITE_P(Standards, ParseLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });

TEST(ParseLayoutRefusals, SayWhyAsTheOpenWould) {
    ClipLayout fixture;
    fixture.descriptors = {videoField(288), videoField(288)};
    std::vector<uint8_t> head = headerBlock(fixture);
    OxmClipLayout layout = scribbledLayout();

    const std::vector<uint8_t> text = bytesOf("hello, this is not a clip header", 32);
    EXPECT_FALSE(OxmParseLayout(text.data(), text.size(), &layout));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_NOT_A_CLIP);

    std::vector<uint8_t> version = head;
    // Byte 4 holds the version. The valid header has 1 there, as the probe case bytes show.
    version[4] = 2;
    EXPECT_FALSE(OxmParseLayout(version.data(), version.size(), &layout));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_UNSUPPORTED);

    std::vector<uint8_t> partial = head;
    partial[24 + 4] = 1;  // a chunk size that is not whole sectors
    EXPECT_FALSE(OxmParseLayout(partial.data(), partial.size(), &layout));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_DAMAGED);

    // A hostile count asks for no more than a file could hold, and no bytes
    // are read on its word alone.
    std::vector<uint8_t> hostile = head;
    // Bytes 12 to 15, read little-endian as chunkHeader writes its counts, become 0x7FFFFFFF. This
    // must be refused as DAMAGED rather than answered with END and a huge request.
    hostile[12] = hostile[13] = hostile[14] = 0xFF;
    hostile[15] = 0x7F;
    EXPECT_FALSE(OxmParseLayout(hostile.data(), hostile.size(), &layout));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_DAMAGED);

    EXPECT_FALSE(OxmParseLayout(nullptr, 100, &layout));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
    // A caller struct size of 8 is smaller than OxmClipLayout, so the parse is refused as an
    // argument error.
    layout.size = 8;
    EXPECT_FALSE(OxmParseLayout(head.data(), head.size(), &layout));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
}

struct ChunkCase {
    const char* name;
    std::vector<uint8_t> header;  // 16 bytes
    size_t chunkBytes;
    bool accepted;
    uint32_t samples;
};

// Bytes 0 to 3 hold the tag and bytes 4 to 7 the byte count, little-endian; the rest are zero. The
// cast to uint32_t keeps a negative count's two's-complement bits, so -8 becomes FF FF FF F8 on
// disk.
std::vector<uint8_t> chunkHeader(const char tag[4], int32_t byteCount) {
    std::vector<uint8_t> h(16, 0);
    std::memcpy(h.data(), tag, 4);
    for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(byteCount) >> (8 * i));
    return h;
}

// The sample area is the chunk minus its 16-byte header, 13312 - 16 = 13296 bytes.
// fillsItsChunkExactly gives 13296 / 8 = 1662 samples. moreThanItsChunk claims 13304 bytes, and
// notWholeSamples claims 12820, which is not a multiple of 8. In moreThanTheBytesGiven, 8 bytes
// exceed the 0 left after a 16-byte header.
const ChunkCase kChunkCases[] = {
    {"full525", chunkHeader("AS48", 1602 * 8), 13312, true, 1602},
    {"full625", chunkHeader("AS48", 1920 * 8), 15872, true, 1920},
    {"fillsItsChunkExactly", chunkHeader("AS48", 13312 - 16), 13312, true, (13312 - 16) / 8},
    {"emptyButTagged", chunkHeader("AS48", 0), 13312, true, 0},
    {"zerosNotYetLaid", std::vector<uint8_t>(16, 0), 13312, true, 0},
    {"otherTag", chunkHeader("AS47", 1602 * 8), 13312, false, 0},
    {"negativeCount", chunkHeader("AS48", -8), 13312, false, 0},
    {"signBitCount", chunkHeader("AS48", INT32_MIN), 13312, false, 0},
    {"notWholeSamples", chunkHeader("AS48", 1602 * 8 + 4), 13312, false, 0},
    {"moreThanItsChunk", chunkHeader("AS48", 13312 - 8), 13312, false, 0},
    {"moreThanTheBytesGiven", chunkHeader("AS48", 8), 16, false, 0},
};

class AudioChunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(AudioChunks, AreReadOrRefusedAsDamaged) {
    const ChunkCase& c = GetParam();
    // Bytes after the header are 0x11, so only the header decides. The outputs start at 77 to show
    // that a refused chunk leaves them unwritten.
    std::vector<uint8_t> chunk(c.chunkBytes, 0x11);
    std::memcpy(chunk.data(), c.header.data(), 16);
    uint32_t samples = 77, first = 77;
    EXPECT_EQ(OxmParseAudioChunk(chunk.data(), chunk.size(), &samples, &first), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(samples, c.samples);
        // An accepted chunk reports its first sample at byte 16, just past the header.
        EXPECT_EQ(first, 16u);
    } else {
        EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_DAMAGED) << OxmLib_LastError();
        EXPECT_EQ(samples, 77u);
        EXPECT_EQ(first, 77u);
    }
}

INSTANTIATE_TEST_SUITE_P(Headers, AudioChunks, ::testing::ValuesIn(kChunkCases),
                         [](const ::testing::TestParamInfo<ChunkCase>& i) { return std::string(i.param.name); });

TEST(AudioChunkBytes, FewerThanAHeaderAreTooFew) {
    const std::vector<uint8_t> header = chunkHeader("AS48", 8);
    uint32_t samples = 0, first = 0;
    // Fifteen bytes cannot hold the 16-byte header, so the answer is END. A null pointer is an
    // argument error instead.
    EXPECT_FALSE(OxmParseAudioChunk(header.data(), 15, &samples, &first));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_END);
    EXPECT_FALSE(OxmParseAudioChunk(nullptr, 16, &samples, &first));
    EXPECT_EQ(OxmLib_LastErrorCode(), OXMLIB_ERROR_ARGUMENT);
}

}  // namespace
