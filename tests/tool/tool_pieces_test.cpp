// The tool's pieces on their own: digests, stream headers, weaving, WAV,
// arguments, progress and JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "OxmFile.h"
#include "clip_fixture.h"
#include "clip_formats.h"
#include "command_line.h"
#include "field_order.h"
#include "field_weave.h"
#include "json_writer.h"
#include "md5.h"
#include "progress.h"
#include "record_layout.h"
#include "temp_dir.h"
#include "tool_error.h"
#include "tool_system.h"
#include "wav.h"
#include "y4m.h"

using namespace oxmtool;

// Each digest is the lowercase hex form that md5Hex returns, and strlen gives the byte count, so a
// text goes in without its terminating zero.
TEST(Md5, KnownDigests) {
    // RFC 1321's test suite.
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(md5Hex(c.text, std::strlen(c.text)), c.digest) << c.text;
}

// The digest of the 10000 bytes fed in pieces must match the digest taken in one call. The piece
// sizes sit on both sides of MD5's 64-byte block and its 56-byte padding limit, where buffering
// between updates is most likely to go wrong.
TEST(Md5, PiecesOfAnySizeGiveTheWholeDigest) {
    std::vector<uint8_t> data(10000);
    // Each byte is (i*7+3) mod 256; for example, i = 40 gives 283, stored as 27.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::string whole = md5Hex(data.data(), data.size());
    for (size_t piece : {1u, 55u, 56u, 63u, 64u, 65u, 4097u}) {
        Md5 md5;
        for (size_t at = 0; at < data.size(); at += piece) {
            // min keeps the last piece inside the data; with pieces of 4097 the updates are 4097,
            // 4097 and 1806 bytes.
            md5.update(data.data() + at, std::min(piece, data.size() - at));
        }
        EXPECT_EQ(md5.finishHex(), whole) << piece;
    }
}

TEST(Y4m, HeaderRoundTrip) {
    Y4mHeader h;
    h.width = 720;
    h.height = 486;
    h.rateNumerator = 30000;
    h.rateDenominator = 1001;
    h.interlace = 'b';
    h.aspectNumerator = 10;
    h.aspectDenominator = 11;
    h.colour = "422";
    const std::string text = formatY4mHeader(h);
    EXPECT_EQ(text, "YUV4MPEG2 W720 H486 F30000:1001 Ib A10:11 C422\n");
    // The trailing newline is cut off first, because parseY4mHeader is given the header line
    // without it.
    const Y4mHeader back = parseY4mHeader(text.substr(0, text.size() - 1));
    EXPECT_EQ(back.width, 720u);
    EXPECT_EQ(back.height, 486u);
    EXPECT_EQ(back.rateNumerator, 30000u);
    EXPECT_EQ(back.rateDenominator, 1001u);
    EXPECT_EQ(back.interlace, 'b');
    EXPECT_EQ(back.colour, "422");
    // 4:2:2 holds a full luma plane plus two half-width chroma planes, so 720*486*2 = 699840
    // bytes.
    EXPECT_EQ(back.frameBytes(), 720u * 486u * 2u);
}

TEST(Y4m, WhatFfmpegWritesParses) {
    // Extra X tags after the known ones must not stop the parse.
    const Y4mHeader h = parseY4mHeader("YUV4MPEG2 W720 H576 F25:1 It A1:1 C422 XYSCSS=422 XCOLORRANGE=LIMITED");
    EXPECT_EQ(h.height, 576u);
    EXPECT_EQ(h.interlace, 't');
    EXPECT_EQ(h.colour, "422");
    // Without a C tag the stream is 4:2:0.
    EXPECT_EQ(parseY4mHeader("YUV4MPEG2 W8 H4 F25:1").colour, "420jpeg");
    // A mono frame is luma alone, 8*4 = 32 bytes; 4:4:4 below has three full planes, 96 bytes.
    EXPECT_EQ(parseY4mHeader("YUV4MPEG2 W8 H4 F25:1 Cmono").frameBytes(), 32u);
    EXPECT_EQ(parseY4mHeader("YUV4MPEG2 W8 H4 F25:1 C444").frameBytes(), 96u);
    // Odd sizes round the chroma planes up: 7x3 luma is 21 bytes, and each 4:2:0 plane is 4 by 2,
    // so the frame is 21 + 16 = 37 bytes.
    EXPECT_EQ(parseY4mHeader("YUV4MPEG2 W7 H3 F25:1 C420jpeg").frameBytes(), 21u + 2 * 4 * 2);
    // A colour form the parser does not know yields 0 frame bytes rather than an exception.
    EXPECT_EQ(parseY4mHeader("YUV4MPEG2 W8 H4 F25:1 C420p10").frameBytes(), 0u) << "a form not known";
}

TEST(Y4m, BadHeadersSayWhy) {
    // Each line breaks one thing: the magic word, a missing H, a missing F, an interlace letter
    // outside the known set, a width that is not a number, and a rate with no denominator.
    for (const char* line : {"YUV4MPEG W720 H486 F25:1", "YUV4MPEG2 W720 F25:1", "YUV4MPEG2 W720 H486",
                             "YUV4MPEG2 W720 H486 F25:1 Iz", "YUV4MPEG2 W7x0 H486 F25:1", "YUV4MPEG2 W720 H486 F25"}) {
        EXPECT_THROW(parseY4mHeader(line), std::runtime_error) << line;
    }
}

// ClipFormats learns each clip format by making clips under the "made" prefix in the scratch
// folder, then answers which frame size and rate fits which format.
TEST(Standard, FramesThatAClipHolds) {
    oxmtest::TempDir dir;
    ClipFormats formats(dir.file("made"));
    const struct {
        uint32_t width, height, num, den;
        uint32_t fieldLines;  // 0: cannot be held
    } cases[] = {
        {720, 486, 30000, 1001, 243}, {720, 480, 30000, 1001, 240}, {720, 576, 25, 1, 288},
        {720, 486, 60000, 2002, 243}, {720, 576, 30000, 1001, 0},   {720, 486, 25, 1, 0},
        {704, 480, 30000, 1001, 0},   {720, 480, 30, 1, 0},         {720, 540, 25, 1, 0},
    };
    for (const auto& c : cases) {
        const OxmClipFormat* f = formats.forFrame(c.width, c.height, c.num, c.den);
        EXPECT_EQ(f == nullptr ? 0u : placementOf(*f).fieldLines, c.fieldLines)
            << c.width << "x" << c.height << "@" << c.num;
    }
    // Only the 486-line format puts field 2 on top; the 480- and 576-line formats put field 1
    // there.
    EXPECT_TRUE(placementOf(formats.of(486)).field2OnTop);
    EXPECT_FALSE(placementOf(formats.of(480)).field2OnTop);
    EXPECT_FALSE(placementOf(formats.of(576)).field2OnTop);
    EXPECT_EQ(formats.framesHeld(), "720x486 or 720x480 at 30000/1001, or 720x576 at 25");
    // The clips made to learn the formats are gone again.
    for (uint32_t lines : kClipFrameLines) {
        EXPECT_EQ(pathKind(dir.file("made." + std::to_string(lines) + ".oxm")), PathKind::Missing) << lines;
    }
    // Chunks are the field's bytes raised to whole sectors.
    const struct {
        int32_t lines;
        int role;
        uint32_t chunk;
    } chunks[] = {{486, kVideo1, 350208}, {486, kKey1, 175104}, {576, kVideo1, 414720}};
    for (const auto& c : chunks) {
        const std::string path = dir.file("chunks" + std::to_string(c.lines) + ".oxm");
        // Both 486-line cases share chunks486.oxm, so the clip is built once and the second case
        // reads the same file.
        if (pathKind(path) == PathKind::Missing) {
            ASSERT_TRUE(BuildOxmClip(path.c_str(), c.lines, OXMLIB_STREAMS_VIDEO | OXMLIB_STREAMS_KEY));
        }
        OxmFile clip(path.c_str(), OXMLIB_OPEN_READ);
        StreamChunks made;
        ASSERT_TRUE(streamChunksOf(clip, &made));
        EXPECT_EQ(made.role[c.role].chunkSize, c.chunk) << c.lines << " " << roleName(c.role);
    }
}

namespace {

// A UYVY field whose every byte tells its field, line and place.
std::vector<uint8_t> markedField(uint32_t width, uint32_t lines, uint8_t field) {
    std::vector<uint8_t> f(size_t{width} * lines * 2);
    for (uint32_t y = 0; y < lines; ++y) {
        for (uint32_t x = 0; x < width * 2; ++x) f[size_t{y} * width * 2 + x] = static_cast<uint8_t>(field * 100 + y * 7 + x);
    }
    return f;
}

}  // namespace

// A 4-pixel, 3-line field pair weaves into a 6-row planar frame: 24 luma bytes, then 12 Cb bytes
// from offset 24, then 12 Cr bytes from offset 36.
TEST(Weave, FieldsGoToTheirRasterPlaces) {
    for (bool field2OnTop : {false, true}) {
        FieldPlacement p;
        p.width = 4;
        p.fieldLines = 3;
        p.field2OnTop = field2OnTop;
        const std::vector<uint8_t> f1 = markedField(4, 3, 1), f2 = markedField(4, 3, 2);
        std::vector<uint8_t> planar(p.planarFrameBytes());
        weaveVideo(p, f1.data(), f2.data(), planar.data());
        // Frame row r, pixel x: luma is planar[r*4 + x]; Cb of pair k at 24 + r*2 + k; Cr at 36 + r*2 + k.
        for (uint32_t r = 0; r < 6; ++r) {
            // With field2OnTop false, even rows 0, 2 and 4 come from field 1 and odd rows from
            // field 2; true swaps them. Frame row r is field line r/2 in either case.
            const bool fromField2 = (r % 2 == 0) == field2OnTop;
            const std::vector<uint8_t>& src = fromField2 ? f2 : f1;
            const size_t line = r / 2;
            for (uint32_t k = 0; k < 2; ++k) {
                // UYVY stores each pixel pair k at byte 4k as Cb, Y0, Cr, Y1. The four checks send
                // those bytes to the Cb plane, luma 2k, the Cr plane and luma 2k+1.
                EXPECT_EQ(planar[24 + r * 2 + k], src[line * 8 + 4 * k]);
                EXPECT_EQ(planar[r * 4 + 2 * k], src[line * 8 + 4 * k + 1]);
                EXPECT_EQ(planar[36 + r * 2 + k], src[line * 8 + 4 * k + 2]);
                EXPECT_EQ(planar[r * 4 + 2 * k + 1], src[line * 8 + 4 * k + 3]);
            }
        }
        std::vector<uint8_t> back1(f1.size()), back2(f2.size());
        // splitVideo must undo weaveVideo exactly, giving back both fields byte for byte.
        splitVideo(p, planar.data(), back1.data(), back2.data());
        EXPECT_EQ(back1, f1);
        EXPECT_EQ(back2, f2);
    }
}

TEST(Weave, KeyFieldsInterleaveLikeVideo) {
    FieldPlacement p;
    p.width = 2;
    p.fieldLines = 2;
    p.field2OnTop = true;
    const uint8_t k1[] = {1, 1, 3, 3}, k2[] = {2, 2, 4, 4};
    std::vector<uint8_t> mono(p.keyFrameBytes());
    weaveKey(p, k1, k2, mono.data());
    EXPECT_EQ(mono, (std::vector<uint8_t>{2, 2, 1, 1, 4, 4, 3, 3}));
    p.fielded = false;  // a still: the one picture as it is
    // An unfielded picture passes no second field; only the first four bytes, the size of k1, are
    // checked.
    weaveKey(p, k1, nullptr, mono.data());
    EXPECT_EQ(std::vector<uint8_t>(mono.begin(), mono.begin() + 4), (std::vector<uint8_t>{1, 1, 3, 3}));
}

namespace {

// A marker value meaning "write the real data length into the data chunk's size field".
constexpr uint64_t kSizeOfData = UINT64_MAX;

// Builds a little-endian WAV in memory. The RIFF size is left 0, and an optional LIST chunk of odd
// size goes before fmt, so the reader must skip chunks and their pad byte. The extensible form
// moves the real format tag into the extension and writes 0xFFFE in its place. Bytes in `after`
// follow the sound data as a further chunk.
std::vector<uint8_t> wavWith(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                             const std::vector<uint8_t>& data, bool extensible = false, bool listChunk = false,
                             uint64_t dataSizeField = kSizeOfData, const std::vector<uint8_t>& after = {}) {
    std::vector<uint8_t> out;
    const auto u16 = [&](uint16_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    const auto u32 = [&](uint32_t v) { u16(uint16_t(v)); u16(uint16_t(v >> 16)); };
    const auto tag4 = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    tag4("RIFF");
    u32(0);
    tag4("WAVE");
    if (listChunk) {
        tag4("LIST");
        u32(3);
        out.insert(out.end(), {'a', 'b', 'c', 0});  // odd size, one pad byte
    }
    tag4("fmt ");
    u32(extensible ? 40 : 16);
    u16(extensible ? 0xFFFE : tag);
    u16(channels);
    u32(rate);
    // The byte rate and block align follow from the format; 16-bit stereo at 48000 gives 192000
    // bytes a second and 4 bytes a sample frame.
    u32(rate * channels * bits / 8);
    u16(uint16_t(channels * bits / 8));
    u16(bits);
    if (extensible) {
        u16(22);
        u16(bits);
        u32(3);
        u16(tag);
        const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        out.insert(out.end(), tail, tail + 14);
    }
    tag4("data");
    // A size other than the marker is written as given, so tests can put 0, 0xFFFFFFFF or more
    // than the data holds in the size field.
    u32(static_cast<uint32_t>(dataSizeField == kSizeOfData ? data.size() : dataSizeField));
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

std::vector<int32_t> readAll(const std::string& path, WavFormat* format = nullptr) {
    InputStream in(path);
    WavReader reader(in);
    if (format != nullptr) *format = reader.format();
    std::vector<int32_t> values(64);
    // At most 32 sample frames are read, and the result is cut to what was read times the channel
    // count. A stereo file therefore yields up to 64 values.
    const size_t got = reader.read(values.data(), 32);
    values.resize(got * reader.format().channels);
    return values;
}

}  // namespace

// The sound of every clip: 48 kHz stereo in 32-bit values.
const ClipSound kClipSound = [] {
    ClipSound s;
    s.channels = 2;
    s.sampleRate = 48000;
    s.bits = 32;
    return s;
}();

TEST(Wav, IntegerSamplesWidenToTheTopOf32Bits) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("a.wav");
    // 16-bit: 0x1234 and -2; 24-bit: 0x123456 and -1; 32-bit as they are.
    oxmtest::writeWholeFile(path, wavWith(1, 2, 48000, 16, {0x34, 0x12, 0xFE, 0xFF}, false, true));
    // 16-bit samples move up 16 bits: 0x1234 becomes 0x12340000 and 0xFFFE (-2) becomes -131072.
    // This file also carries the LIST chunk, which must be skipped.
    EXPECT_EQ(readAll(path), (std::vector<int32_t>{0x12340000, -2 * 65536}));
    oxmtest::writeWholeFile(path, wavWith(1, 2, 48000, 24, {0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF}, true));
    // 24-bit samples move up 8 bits, so 0xFFFFFF (-1) becomes -256. This file uses the extensible
    // fmt chunk.
    EXPECT_EQ(readAll(path), (std::vector<int32_t>{0x12345600, -256}));
    oxmtest::writeWholeFile(path, wavWith(1, 2, 48000, 32, {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0x80}));
    // 32-bit values stay as read, little-endian, including one with the top bit set.
    EXPECT_EQ(readAll(path), (std::vector<int32_t>{0x04030201, static_cast<int32_t>(0x80FFFFFF)}));
}

// Writers that cannot seek back leave the data size 0 or 0xFFFFFFFF: the
// data then runs to the end, but only a data chunk that is the last; and a
// data chunk that says more than the file holds is cut short.
TEST(Wav, DataSizesThatDoNotTellAndDataCutShort) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("d.wav");
    const std::vector<uint8_t> two = {1, 0, 2, 0, 3, 0, 4, 0};  // two 16-bit stereo samples
    const std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
    for (uint64_t unknown : {uint64_t{0}, uint64_t{0xFFFFFFFF}}) {
        oxmtest::writeWholeFile(path, wavWith(1, 2, 48000, 16, two, false, false, unknown));
        // Eight bytes are two stereo 16-bit frames, 1, 2, 3 and 4, each widened to value*65536.
        EXPECT_EQ(readAll(path), (std::vector<int32_t>{0x10000, 0x20000, 0x30000, 0x40000})) << unknown;
    }
    // Size 0 and another chunk after it: an empty data chunk, not the LIST as sound.
    oxmtest::writeWholeFile(path, wavWith(1, 2, 48000, 16, {}, false, false, 0, list));
    // Size 0 followed by a LIST chunk is an empty data chunk, so no values come back.
    EXPECT_TRUE(readAll(path).empty());
    // A data chunk that ends early, also on a sample boundary.
    for (uint64_t said : {uint64_t{12}, uint64_t{10}}) {
        oxmtest::writeWholeFile(path, wavWith(1, 2, 48000, 16, two, false, false, said));
        try {
            readAll(path);
            ADD_FAILURE() << "a data chunk of " << said << " bytes holding 8 was taken";
        } catch (const ToolError& e) {
            EXPECT_NE(std::string(e.what()).find("the sound data is cut short: its chunk says " + std::to_string(said) +
                                                 " bytes, the file holds 8"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(Wav, OurHeaderReadsBack) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("b.wav");
    for (uint16_t bits : {uint16_t{16}, uint16_t{32}}) {
        // Two sample frames of two channels each are appended as filler after the header.
        std::vector<uint8_t> bytes = wavHeader(2, bits, kClipSound);
        bytes.resize(bytes.size() + 2 * 2 * bits / 8, 0x11);
        oxmtest::writeWholeFile(path, bytes);
        WavFormat format;
        const std::vector<int32_t> values = readAll(path, &format);
        EXPECT_EQ(format.sampleRate, 48000u);
        EXPECT_EQ(format.channels, 2u);
        EXPECT_EQ(format.bitsPerSample, bits);
        EXPECT_EQ(format.dataBytes, 2u * 2 * bits / 8);
        EXPECT_EQ(values.size(), 4u);
        // Byte 20 is the low byte of the fmt format tag, after the 12-byte RIFF header and the
        // 8-byte fmt chunk header. 0xFE comes from 0xFFFE, and 0x01 from plain PCM.
        EXPECT_EQ(bytes[20], bits == 32 ? 0xFE : 0x01) << "32-bit is WAVE_FORMAT_EXTENSIBLE";
        // The RIFF size field at byte 4 must count everything after its own 8 bytes.
        EXPECT_EQ(oxmtest::readU32(bytes, 4), bytes.size() - 8);
    }
}

// Each file is refused either by WavReader itself or by requireClipSound against kClipSound. The
// message must hold both the reason and the file's path.
TEST(Wav, WhatAClipCannotHoldIsRefusedWithTheReason) {
    oxmtest::TempDir dir;
    const std::string path = dir.file("c.wav");
    const struct {
        std::vector<uint8_t> file;
        const char* reason;
    } cases[] = {
        {wavWith(3, 2, 48000, 32, {}), "floating-point"},
        {wavWith(1, 2, 48000, 8, {}), "8-bit"},
        {wavWith(1, 2, 44100, 16, {}), "44100 Hz"},
        {wavWith(1, 6, 48000, 16, {}), "6 channels"},
        {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a WAV"},
    };
    for (const auto& c : cases) {
        oxmtest::writeWholeFile(path, c.file);
        try {
            InputStream in(path);
            WavReader reader(in);
            requireClipSound(reader.format(), kClipSound, in.name());
            ADD_FAILURE() << "accepted: " << c.reason;
        } catch (const ToolError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

TEST(CommandLine, OptionsAndPositionalWordsInAnyOrder) {
    // Each OptionDef gives a long name, a short letter (0 for none), and whether the option takes
    // a value.
    const std::vector<OptionDef> options = {{"output", 'o', true}, {"audio", 0, true}, {"quiet", 0, false}};
    // "-" alone is a positional word, and everything after "--" is positional too, so "--x" is not
    // taken as an option.
    const CommandLine line = parseCommandLine({"-", "--quiet", "-o", "out.oxm", "--audio=a.wav", "--", "--x"}, options);
    EXPECT_EQ(line.positional, (std::vector<std::string>{"-", "--x"}));
    EXPECT_EQ(line.value("output"), "out.oxm");
    EXPECT_EQ(line.value("audio"), "a.wav");
    EXPECT_TRUE(line.has("quiet"));
}

TEST(CommandLine, MistakesAreUsageErrors) {
    const std::vector<OptionDef> options = {{"output", 'o', true}, {"quiet", 0, false}};
    const std::vector<std::vector<std::string>> cases = {
        {"--nope"}, {"-o"}, {"--quiet=1"}, {"-o", "a", "--output", "b"}, {"-x"}};
    for (const auto& args : cases) EXPECT_THROW(parseCommandLine(args, options), UsageError) << args[0];
}

TEST(CommandLine, FramesSizesAndRates) {
    EXPECT_EQ(parseFrameRange("3-7").first, 3u);
    EXPECT_EQ(parseFrameRange("3-7").last, 7u);
    EXPECT_EQ(parseFrameRange("4").last, 4u);
    // The refused forms are a reversed range, words, a missing start or end, and a number too
    // large to hold.
    for (const char* bad : {"7-3", "a-b", "-3", "3-", "", "1-99999999999"}) {
        EXPECT_THROW(parseFrameRange(bad), UsageError) << bad;
    }
    uint32_t w = 0, h = 0, n = 0, d = 0;
    parseSize("720x486", &w, &h);
    // Width and height are checked together as one number, 720*1000 + 486.
    EXPECT_EQ(w * 1000 + h, 720486u);
    EXPECT_THROW(parseSize("720*486", &w, &h), UsageError);
    EXPECT_THROW(parseSize("0x486", &w, &h), UsageError);
    const struct {
        const char* text;
        uint32_t num, den;
    } rates[] = {{"30000/1001", 30000, 1001}, {"25", 25, 1},         {"25:1", 25, 1},
                 {"29.97", 30000, 1001},      {"29.97003", 30000, 1001}, {"29.970", 30000, 1001},
                 {"59.94", 60000, 1001},      {"25.0", 250, 10},      {"23.976", 23976, 1000}};
    for (const auto& r : rates) {
        parseRate(r.text, &n, &d);
        EXPECT_EQ(n, r.num) << r.text;
        EXPECT_EQ(d, r.den) << r.text;
    }
    EXPECT_THROW(parseRate("25/0", &n, &d), UsageError);
    EXPECT_THROW(parseRate("fast", &n, &d), UsageError);
    // A trailing or leading dot, a zero rate and the longer decimal are all usage errors.
    for (const char* bad : {"29.", ".97", "0.0", "29.9700031"}) EXPECT_THROW(parseRate(bad, &n, &d), UsageError) << bad;
}

// forRate matches a container's height and rate to a standard. A height of 720 is placed by its
// rate alone, and 2997/100 counts as 30000/1001. 24000/1001, 50 and a 0/0 rate have no standard.
TEST(VideoStandard, RatesOfContainersNearTheStandardsAreTheirs) {
    oxmtest::TempDir dir;
    ClipFormats formats(dir.file("made"));
    const struct {
        uint32_t height, num, den;
        uint32_t frameLines;  // 0: no standard
    } cases[] = {{480, 30000, 1001, 480}, {486, 2997, 100, 486},   {576, 25, 1, 576}, {720, 25, 1, 576},
                 {720, 30000, 1001, 480}, {480, 24000, 1001, 0},  {576, 50, 1, 0},   {480, 0, 0, 0}};
    for (const auto& c : cases) {
        const OxmClipFormat* f = formats.forRate(c.height, c.num, c.den);
        EXPECT_EQ(f == nullptr ? 0u : f->frameLines, c.frameLines) << c.height << " at " << c.num << "/" << c.den;
    }
}

// Rows 0..5 of one byte each, as letters: moved a line up the old row 1
// comes first and the last row repeats the old row 4 (its field's nearest);
// moved down the first row repeats the old row 1.
TEST(FieldOrder, APictureMovesOneLineAndFillsFromItsOwnField) {
    const struct {
        bool up;
        const char* after;
    } cases[] = {{true, "bcdefe"}, {false, "babcde"}};
    for (const auto& c : cases) {
        std::string rows = "abcdef";
        // The arguments are the bytes per row (1) and the row count (6).
        moveRows(reinterpret_cast<uint8_t*>(&rows[0]), 1, 6, c.up);
        EXPECT_EQ(rows, c.after) << (c.up ? "up" : "down");
    }
    // A planar 4:2:2 frame moves each plane by a line of its own width.
    const uint32_t width = 4, lines = 3;
    std::vector<uint8_t> planar(size_t{width} * lines * 2);
    for (size_t i = 0; i < planar.size(); ++i) planar[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> before = planar;
    movePlanarFrame(planar.data(), width, lines, true);
    EXPECT_TRUE(std::equal(planar.begin(), planar.begin() + 4, before.begin() + 4));            // luma row 1
    EXPECT_TRUE(std::equal(planar.begin() + 12, planar.begin() + 14, before.begin() + 14));     // Cb row 1
    EXPECT_TRUE(std::equal(planar.begin() + 18, planar.begin() + 20, before.begin() + 20));     // Cr row 1
}

namespace {

std::string progressText(ProgressStyle style, uint64_t total, uint64_t steps) {
    std::FILE* out = std::tmpfile();
    {
        Progress progress("export a.oxm", total, style, out);
        for (uint64_t i = 1; i <= steps; ++i) progress.update(i);
    }
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
    std::fclose(out);
    return text;
}

size_t lineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

TEST(Progress, ABarWithOrWithoutATotalAndNothingWhenQuiet) {
    // With the Quiet style nothing is written, even after all 100 steps.
    EXPECT_EQ(progressText(ProgressStyle::Quiet, 100, 100), "");
    // Not a terminal: nothing, whatever the command was asked.
    std::FILE* file = std::tmpfile();
    EXPECT_EQ(progressStyleFor(false, file), ProgressStyle::Quiet);
    std::fclose(file);
    const std::string bar = progressText(ProgressStyle::Bar, 100, 100);
    EXPECT_NE(bar.find("100/100 frames"), std::string::npos) << bar;
    // The bar redraws in place, so 100 updates still leave a single finished line.
    EXPECT_EQ(lineCount(bar), 1u);
    // From a pipe the total is unknown: frames and rate, no total, no time left.
    const std::string open = progressText(ProgressStyle::Bar, 0, 37);
    EXPECT_NE(open.find(" 37 frames "), std::string::npos) << open;
    EXPECT_NE(open.find(" fps"), std::string::npos) << open;
    EXPECT_EQ(open.find('/'), std::string::npos) << open;
    EXPECT_EQ(open.find("left"), std::string::npos) << open;
    EXPECT_EQ(lineCount(open), 1u);
}

TEST(Json, StringsAreEscapedForAnyReader) {
    EXPECT_EQ(jsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
    EXPECT_EQ(jsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");      // UTF-8 stays
    EXPECT_EQ(jsonString("bad\xff\xc3"), "\"bad\\u00ff\\u00c3\""); // other bytes are escaped
    JsonWriter json;
    json.beginArray();
    json.beginObject();
    json.key("n");
    // The number must print with enough digits to give back the same double.
    json.number(59.94005994005994);
    json.key("e");
    json.null();
    json.endObject();
    json.endArray();
    EXPECT_EQ(json.text(), "[\n  {\n    \"n\": 59.94005994005994,\n    \"e\": null\n  }\n]\n");
}

TEST(RecordLayout, PartialRecordBytes) {
    // Records of 4096 bytes from byte 512.
    const RecordLayout cut = recordLayoutFrom(512, 4096, 512 + 2 * 4096 + 100);
    EXPECT_TRUE(cut.known);
    EXPECT_EQ(cut.dataStart, 512u);
    EXPECT_EQ(cut.recordSize, 4096u);
    EXPECT_EQ(cut.wholeRecords, 2u);
    EXPECT_EQ(cut.partialBytes, 100u);
    // A file shorter than the data start has no partial record, not a wrapped-around count.
    EXPECT_EQ(recordLayoutFrom(512, 4096, 300).partialBytes, 0u);
    EXPECT_FALSE(recordLayoutFrom(512, 0, 9000).known) << "a record size of 0 tells nothing";
}
