// The format's arithmetic with plain numbers: rounding, roles, rates, counts
// and the audio cadence.
#include <gtest/gtest.h>

#include "clip/clip_format.h"

namespace {

using oxm::ClipLayout;
using oxm::FileHeader;
using oxm::Role;
using oxm::StreamDescriptor;

// Kind 1 descriptors carry pictures: in these tests format 8 fills the video roles and format 11
// the key roles. Every field not set here is zero from the value-initialisation.
StreamDescriptor picture(int16_t format, uint32_t lines, uint32_t chunk) {
    StreamDescriptor d{};
    d.kind = 1;
    d.format = format;
    d.chunkSize = chunk;
    d.linesPerField = lines;
    return d;
}
// Kind 2, format 2 is the one audio descriptor these tests accept; lines per field stays zero.
StreamDescriptor audioOf(uint32_t chunk) {
    StreamDescriptor d{};
    d.kind = 2;
    d.format = 2;
    d.chunkSize = chunk;
    return d;
}
// Fields in record order: magic, version, dataStart, streamCount, frameRecordSize, reserved.
// streamCount stays 1 even where a test lays out more descriptors, since layOutStreams takes the
// table length as its own argument.
FileHeader headerAt(uint32_t dataStart) { return FileHeader{oxm::kMagic, 1, dataStart, 1, 1 << 20, 0}; }

// Sizes round up to a multiple of 512, and zero stays zero. Example: 349920 is 683.4 sectors, so
// it becomes 684 x 512 = 350208. The two audio chunk constants equal the rounded 12832 and 15376.
TEST(SectorRounding, RaisesToTheNextWholeSector) {
    EXPECT_EQ(oxm::roundToSector(0), 0u);
    EXPECT_EQ(oxm::roundToSector(1), 512u);
    EXPECT_EQ(oxm::roundToSector(512), 512u);
    EXPECT_EQ(oxm::roundToSector(513), 1024u);
    EXPECT_EQ(oxm::roundToSector(345600), 345600u);
    EXPECT_EQ(oxm::roundToSector(349920), 350208u);
    EXPECT_EQ(oxm::roundToSector(12832), 13312u);
    EXPECT_EQ(oxm::roundToSector(15376), 15872u);
    EXPECT_EQ(oxm::kAudioChunk525, 13312u);
    EXPECT_EQ(oxm::kAudioChunk625, 15872u);
}

// All fields are little-endian. Bytes 8..11 give 512, bytes 12..15 give 3 and the last four give
// the reserved word, which must come back unchanged when encoded. The descriptor's kind of -3
// encodes as FD FF, so kind is a signed 16-bit field at the front. A chunk size with its top bit
// set survives as unsigned.
TEST(Records, DecodeLittleEndianAndRoundTrip) {
    const unsigned char raw[24] = {'F', 'M', 'T', 'R', 1, 0, 0, 0, 0, 2, 0, 0, 3, 0, 0, 0,
                                   0x00, 0x56, 0x05, 0x00, 0xEF, 0xBE, 0xAD, 0xDE};
    const FileHeader h = oxm::decodeFileHeader(raw);
    EXPECT_EQ(h.magic, oxm::kMagic);
    EXPECT_EQ(h.version, 1u);
    EXPECT_EQ(h.dataStart, 512u);
    EXPECT_EQ(h.streamCount, 3);
    EXPECT_EQ(h.frameRecordSize, 0x055600u);
    EXPECT_EQ(h.headerReserved, 0xDEADBEEFu);
    unsigned char back[24];
    oxm::encodeFileHeader(h, back);
    EXPECT_EQ(0, memcmp(raw, back, 24));

    const StreamDescriptor d{-3, 11, 0x80000200u, 7, 9, 720, 243};
    unsigned char rawD[24];
    oxm::encodeDescriptor(d, rawD);
    EXPECT_EQ(rawD[0], 0xFD);
    EXPECT_EQ(rawD[1], 0xFF);
    const StreamDescriptor e = oxm::decodeDescriptor(rawD);
    EXPECT_EQ(e.kind, -3);
    EXPECT_EQ(e.chunkSize, 0x80000200u);
    EXPECT_EQ(e.linesPerField, 243u);
}

// Each check alone refuses the header: a wrong magic, any version but 1, or a stream count of zero
// or below.
TEST(Header, RefusesBadMagicVersionAndCounts) {
    FileHeader h = headerAt(512);
    EXPECT_TRUE(oxm::headerIsReadable(h));
    h.magic = 0x52544D47;
    EXPECT_FALSE(oxm::headerIsReadable(h));
    h = headerAt(512);
    h.version = 2;
    EXPECT_FALSE(oxm::headerIsReadable(h));
    h = headerAt(512);
    h.streamCount = 0;
    EXPECT_FALSE(oxm::headerIsReadable(h));
    h.streamCount = -1;
    EXPECT_FALSE(oxm::headerIsReadable(h));
}

// Role offsets start at dataStart and grow by each placed chunk. The third picture descriptor adds
// nothing, so audio sits at 512 + 2 x 345600 and no key role is filled.
TEST(Roles, ThirdVideoDescriptorIsPassedOverAndTakesNoSpace) {
    const StreamDescriptor table[] = {picture(8, 240, 345600), picture(8, 240, 345600), picture(8, 240, 345600),
                                      audioOf(13312)};
    ClipLayout layout;
    ASSERT_TRUE(oxm::layOutStreams(headerAt(512), table, 4, &layout));
    const auto& roles = layout.roles;
    EXPECT_EQ(roles[size_t(Role::VideoField1)].offset, 512u);
    EXPECT_EQ(roles[size_t(Role::VideoField2)].offset, 512u + 345600u);
    EXPECT_FALSE(roles[size_t(Role::KeyField1)].present);
    EXPECT_TRUE(roles[size_t(Role::Audio)].present);
    EXPECT_EQ(roles[size_t(Role::Audio)].offset, 512u + 2 * 345600u);
}

// The unknown kind 3 in front takes no space: the first key field starts at dataStart, 1024. The
// second audio descriptor is passed over, so audio keeps 13312.
TEST(Roles, UnknownKindsAreSkippedAndKeysFillTheirOwnRoles) {
    const StreamDescriptor table[] = {StreamDescriptor{3, 8, 512, 0, 0, 0, 0}, picture(11, 243, 175104),
                                      picture(11, 243, 175104), picture(11, 243, 175104), audioOf(13312),
                                      audioOf(512)};
    ClipLayout layout;
    ASSERT_TRUE(oxm::layOutStreams(headerAt(1024), table, 6, &layout));
    EXPECT_FALSE(layout.roles[size_t(Role::VideoField1)].present);
    EXPECT_EQ(layout.roles[size_t(Role::KeyField1)].offset, 1024u);
    EXPECT_EQ(layout.roles[size_t(Role::KeyField2)].offset, 1024u + 175104u);
    EXPECT_EQ(layout.roles[size_t(Role::KeyField2)].lines, 243u);
    EXPECT_EQ(layout.roles[size_t(Role::Audio)].chunkSize, 13312u);
    EXPECT_EQ(layout.roles[size_t(Role::Audio)].offset, 1024u + 2 * 175104u);
}

// A descriptor is refused for an unknown picture or audio format, or for a chunk that is not whole
// sectors (345601, 13000). An unknown kind is accepted whatever its chunk.
TEST(Roles, RefusesUnknownFormatsAndPartSectorChunks) {
    struct Case {
        StreamDescriptor d;
        bool accepted;
    } cases[] = {
        {picture(9, 240, 345600), false},  {audioOf(13312), true},
        {StreamDescriptor{2, 3, 13312, 0, 0, 0, 0}, false},
        {picture(8, 240, 345601), false},  {audioOf(13000), false},
        {StreamDescriptor{7, 99, 13, 0, 0, 0, 0}, true},  // unknown kind: passed over, size unchecked
    };
    for (const Case& c : cases) {
        ClipLayout layout;
        EXPECT_EQ(oxm::layOutStreams(headerAt(512), &c.d, 1, &layout), c.accepted)
            << "kind " << c.d.kind << " format " << c.d.format << " chunk " << c.d.chunkSize;
    }
    // A role already taken is passed over before its size is looked at.
    const StreamDescriptor twoAudio[] = {audioOf(13312), audioOf(1000)};
    ClipLayout layout;
    EXPECT_TRUE(oxm::layOutStreams(headerAt(512), twoAudio, 2, &layout));
}

// Only offsets must fit in 32 bits, not where chunks end. Alone, the first chunk sits at 0x200000.
// A second one would start at 0x200000 + 0xFFFFFE00 = 0x1001FFE00, so the two-descriptor table is
// refused.
TEST(Roles, RefusesOffsetsBeyond32Bits) {
    const StreamDescriptor table[] = {picture(8, 240, 0xFFFFFE00u), picture(8, 240, 0xFFFFFE00u)};
    ClipLayout layout;
    EXPECT_FALSE(oxm::layOutStreams(headerAt(0x200000), table, 2, &layout));
    EXPECT_TRUE(oxm::layOutStreams(headerAt(0x200000), table, 1, &layout));
}

// Pictures of 288 lines and 15872-byte audio give 50. Pictures of 243 lines and 13312-byte audio
// give 60000/1001. Anything else leaves kDefaultRate, a float widened to double. The comparisons
// are exact, so that value differs from 60000/1001.
TEST(Rate, LastDescriptorThatCarriesARateDecides) {
    struct Case {
        std::vector<StreamDescriptor> table;
        double rate;
    } cases[] = {
        {{picture(8, 288, 414720), audioOf(13312)}, 60000.0 / 1001.0},
        {{audioOf(13312), picture(8, 288, 414720)}, 50.0},
        {{picture(8, 250, 360448)}, static_cast<double>(59.94006f)},
        {{audioOf(13824)}, static_cast<double>(59.94006f)},
        {{audioOf(15872)}, 50.0},
        {{picture(11, 243, 175104)}, 60000.0 / 1001.0},
        {{picture(8, 240, 345600), picture(8, 288, 414720)}, 50.0},
    };
    for (const Case& c : cases) {
        ClipLayout layout;
        ASSERT_TRUE(oxm::layOutStreams(headerAt(512), c.table.data(), uint32_t(c.table.size()), &layout));
        EXPECT_EQ(layout.framesPerSecond, c.rate);
    }
    EXPECT_EQ(oxm::kDefaultRate, 59.940059661865234);
}

// Frames are (size - dataStart) / recordSize, rounded down: 512 + 2500 gives 2 and the 500 left
// over are dropped. A size below dataStart or a zero record size fails. The last case passes 4
// GiB: (0x100003200 - 0x200) / 0x1000 = 0x100003.
TEST(FrameCount, WholeRecordsOnly) {
    uint64_t frames = 99;
    EXPECT_TRUE(oxm::countFrames(512 + 2 * 1000 + 500, 512, 1000, &frames));
    EXPECT_EQ(frames, 2u);
    EXPECT_TRUE(oxm::countFrames(512, 512, 1000, &frames));
    EXPECT_EQ(frames, 0u);
    EXPECT_FALSE(oxm::countFrames(511, 512, 1000, &frames));
    EXPECT_FALSE(oxm::countFrames(1 << 20, 512, 0, &frames));  // records of no size: no count
    EXPECT_TRUE(oxm::countFrames(0x1'0000'0200ull + 3 * 0x1000ull, 0x200, 0x1000, &frames));
    EXPECT_EQ(frames, 0x100003u);
}

// The first `known` of five frames take bytes / 8, rounded toward zero; known is capped at five.
// The rest share what is left of the five-frame total (8008 at the 525 rate, else 9600), and the
// last frames take the remainder. Example: 12816/8 = 1602 and 12808/8 = 1601 leave 8008 - 3203 =
// 4805. Over three frames that is 1601 with 2 over, giving 1601, 1602, 1602.
TEST(Cadence, FillsFromHeadersThenSharesTheRest) {
    struct Case {
        double rate;
        uint32_t known;
        std::vector<int32_t> byteCounts;
        std::vector<uint32_t> expected;
    } cases[] = {
        {oxm::kRate525, 0, {}, {1601, 1601, 1602, 1602, 1602}},
        {oxm::kRate625, 0, {}, {1920, 1920, 1920, 1920, 1920}},
        {oxm::kDefaultRate, 0, {}, {1920, 1920, 1920, 1920, 1920}},
        {oxm::kRate525, 2, {12816, 12808}, {1602, 1601, 1601, 1602, 1602}},
        {oxm::kRate525, 5, {8, 16, 24, 32, 40}, {1, 2, 3, 4, 5}},
        {oxm::kRate525, 7, {8, 16, 24, 32, 40}, {1, 2, 3, 4, 5}},
        {oxm::kRate525, 1, {15}, {1, 2001, 2002, 2002, 2002}},  // truncated toward zero
    };
    for (const Case& c : cases) {
        int32_t counts[5] = {};
        for (size_t i = 0; i < c.byteCounts.size(); ++i) counts[i] = c.byteCounts[i];
        uint32_t samples[5] = {};
        oxm::fillCadence(c.rate, c.known, counts, samples);
        EXPECT_EQ(std::vector<uint32_t>(samples, samples + 5), c.expected) << "known " << c.known;
    }
}

// chunkPosition is a x b + c with no 32-bit wrap. checkedMultiply fails when the product passes 64
// bits, as 2^32 x 2^32 does.
TEST(Positions, AreFormedIn64Bits) {
    EXPECT_EQ(oxm::chunkPosition(0xFFFFFE00u, 0xFFFFFFFFu, 0xFFFFFFFFu),
              0xFFFFFE00ull * 0xFFFFFFFFull + 0xFFFFFFFFull);
    uint64_t out = 0;
    EXPECT_FALSE(oxm::checkedMultiply(0x1'0000'0000ull, 0x1'0000'0000ull, &out));
    EXPECT_TRUE(oxm::checkedMultiply(0x7fffffffull, 24, &out));
    EXPECT_EQ(out, 0x7fffffffull * 24);
}

}  // namespace
