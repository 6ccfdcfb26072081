// The whole oxm tool against FFmpeg: what FFmpeg reads from an export is the
// clip, what oxm makes of FFmpeg's files exports back unchanged, and the
// tool's failures say why with the right exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "OxmFile.h"
#include "tool_fixture.h"

namespace {

using namespace tooltest;
using oxmtest::ClipLayout;

// Runs the oxm command-line tool through the fixture's shell runner and checks what it writes,
// reads and refuses against FFmpeg, ffprobe, ImageMagick's convert and python3's json module.
// Clips come from the fixture's writers, whose picture bytes and samples follow
// oxmtest::pictureByte and oxmtest::sampleValue, so a test can trace a single byte from clip to
// exported file. Each test works in its own folder, naming files relative to it for the tool and
// through file() for its own reads. Exit statuses follow one scheme: 0 for success, 1 for content
// the tool refuses or finds damaged, 2 for a wrong command line or an input or output it will not
// touch. A few local helpers decode s32le output, ask the library for a clip's format and start
// the tool on a pipe so it can be signalled.
std::vector<int32_t> int32s(const std::string& bytes) {
    // One value per whole group of four bytes, so a remainder is dropped: 10 bytes give 2 values.
    // Each group is copied into its own vector and read at offset 0 by oxmtest::readU32.
    std::vector<int32_t> values(bytes.size() / 4);
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<int32_t>(oxmtest::readU32(std::vector<uint8_t>(bytes.begin() + 4 * i,
                                                                                bytes.begin() + 4 * i + 4), 0));
    }
    return values;
}

// One interlaced standard as the tests drive it: the lines in one field, the field order as
// ffprobe spells it, and the frame rate as ffprobe prints r_frame_rate.
struct Standard {
    uint32_t fieldLines;
    const char* fieldOrder;  // as ffprobe names it
    const char* rate;
};
// Field lines double to the frame heights the exports carry: 243 gives 486, 240 gives 480, 288
// gives 576.
const Standard kStandards[] = {{243, "bb", "30000/1001"}, {240, "tt", "30000/1001"}, {288, "tt", "25/1"}};

// The format the library gives a clip of `lines` frame lines with video
// and sound, from one built to ask.
OxmClipFormat libraryFormat(const std::string& scratch, int32_t lines) {
    // The struct's size is filled in before the library is asked to fill the rest.
    OxmClipFormat f{};
    f.size = sizeof f;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and this helper returns
    // a value; a failure here still marks the test as failed.
    EXPECT_TRUE(BuildOxmClip(scratch.c_str(), lines, OXMLIB_STREAMS_VIDEO | OXMLIB_STREAMS_AUDIO)) << lines;
    {
        // Opened in its own block so the OxmFile is closed before the scratch file is removed
        // below.
        OxmFile clip(scratch.c_str(), OXMLIB_OPEN_READ);
        EXPECT_TRUE(OxmFile_GetFormat(clip, &f)) << lines;
    }
    // Removed so that each height asked for starts from a fresh scratch clip.
    std::remove(scratch.c_str());
    return f;
}

// Prints an unreduced ratio: ratio(2 * 30000, 1001) gives "60000/1001", and ratio(2 * 25, 1) gives
// "50/1".
std::string ratio(uint32_t num, uint32_t den) { return std::to_string(num) + "/" + std::to_string(den); }

// A clip import made of pictures of each height is the clip the library
// describes, and info, the YUV4MPEG2 header and a container's flags tell
// the rate, field order, aspect and sound the library gives it.
TEST_F(ToolTest, WhatTheToolTellsIsTheLibrarysFormat) {
    // Three frame heights; the library, not the test, decides the rate, field order, aspect and
    // sound for each.
    for (int32_t lines : {480, 486, 576}) {
        SCOPED_TRACE(lines);
        const OxmClipFormat f = libraryFormat(file("asked.oxm"), lines);
        ASSERT_EQ(f.frameLines, uint32_t(lines));
        const bool bottom = f.fieldOrder == OXMLIB_FIELD_ORDER_BOTTOM_FIRST;
        const std::string rate = ratio(f.rateNum, f.rateDen);
        // Three frames of test pictures at the library's rate and 0.05 s of sine at the library's
        // sample rate and channel count, as 32-bit PCM.
        ASSERT_EQ(run("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=720x" + std::to_string(lines) + ":rate=" +
                      rate + " -frames:v 3 -pix_fmt yuv422p -y in.y4m && ffmpeg -nostdin -v error -f lavfi -i "
                      "sine=sample_rate=" + std::to_string(f.audioSampleRate) + ":duration=0.05 -ac " +
                      std::to_string(f.audioChannels) + " -c:a pcm_s32le -y in.wav")
                      .status,
                  0);
        // The import has to succeed before the made clip can be compared with the library's
        // format.
        const Outcome imported = run("OXM import in.y4m --audio in.wav -o x.oxm -y --quiet");
        ASSERT_EQ(imported.status, 0) << imported.err;

        OxmClipFormat made{};
        made.size = sizeof made;
        ASSERT_TRUE(GetOxmFormat(file("x.oxm").c_str(), &made));
        CloseOxmFile(file("x.oxm").c_str());
        EXPECT_EQ(made.frameLines, f.frameLines);
        EXPECT_EQ(made.fieldOrder, f.fieldOrder);
        EXPECT_EQ(ratio(made.rateNum, made.rateDen), rate);
        EXPECT_EQ(ratio(made.aspectNum, made.aspectDen), ratio(f.aspectNum, f.aspectDen));
        EXPECT_EQ(made.audioSampleRate, f.audioSampleRate);
        // Three frames, the number ffmpeg was told to write.
        EXPECT_EQ(made.frames, 3u);

        // The python filter prints seven JSON facts separated by spaces, so a single string
        // comparison checks them all.
        const Outcome info = run(
            "OXM info --json x.oxm | python3 -c 'import json,sys; a=json.load(sys.stdin)[0]; "
            "print(a[\"video\"][\"frame_lines\"], a[\"video\"][\"field_order\"], a[\"frames_per_second_ratio\"], "
            "a[\"fields_per_second_ratio\"], a[\"audio\"][\"sample_rate\"], a[\"audio\"][\"channels\"], "
            "a[\"audio\"][\"bits\"])'");
        ASSERT_EQ(info.status, 0) << info.err;
        // The field rate doubles the frame rate's numerator: 30000/1001 frames give 60000/1001
        // fields.
        EXPECT_EQ(info.out, std::to_string(lines) + (bottom ? " bottom_first " : " top_first ") + rate + " " +
                                ratio(2 * f.rateNum, f.rateDen) + " " + std::to_string(f.audioSampleRate) + " " +
                                std::to_string(f.audioChannels) + " " + std::to_string(f.audioBits) + "\n");

        ASSERT_EQ(run("OXM export x.oxm -o x.y4m --audio x.wav -y --quiet").status, 0);
        // The first 64 bytes hold at least the header fields compared here.
        const std::string header = slurp(file("x.y4m")).substr(0, 64);
        // The expected text ends in a space because further tags follow the aspect in the header;
        // only this prefix is compared.
        const std::string expected = "YUV4MPEG2 W720 H" + std::to_string(lines) + " F" + std::to_string(f.rateNum) +
                                     ":" + std::to_string(f.rateDen) + (bottom ? " Ib" : " It") + " A" +
                                     std::to_string(f.aspectNum) + ":" + std::to_string(f.aspectDen) + " ";
        EXPECT_EQ(header.compare(0, expected.size(), expected), 0) << header;
        // The WAV exported beside the Y4M must carry the library's sample rate and channel count.
        const std::string wav = run("ffprobe -v error -show_entries stream=sample_rate,channels -of compact=p=0 x.wav").out;
        EXPECT_EQ(wav, "sample_rate=" + std::to_string(f.audioSampleRate) + "|channels=" +
                           std::to_string(f.audioChannels) + "\n");

        ASSERT_EQ(run("OXM export x.oxm -o x.mov -y --quiet").status, 0);
        // A container export must carry the same rate, field order, aspect and sound in its stream
        // flags.
        const std::string flags = run("ffprobe -v error -show_entries stream=field_order,sample_aspect_ratio,"
                                      "r_frame_rate,sample_rate,channels -of compact=p=0 x.mov").out;
        // The flag is found as a substring because ffprobe prints a line per stream, video and
        // audio.
        EXPECT_NE(flags.find(std::string("field_order=") + (bottom ? "bb" : "tt")), std::string::npos) << flags;
        EXPECT_NE(flags.find("sample_aspect_ratio=" + std::to_string(f.aspectNum) + ":" + std::to_string(f.aspectDen)),
                  std::string::npos)
            << flags;
        EXPECT_NE(flags.find("r_frame_rate=" + rate), std::string::npos) << flags;
        EXPECT_NE(flags.find("sample_rate=" + std::to_string(f.audioSampleRate) + "|channels=" +
                             std::to_string(f.audioChannels)),
                  std::string::npos)
            << flags;
    }
}

TEST_F(ToolTest, FfmpegHashesOfTheExportEqualCheckMd5) {
    // Each standard writes a seven-frame clip, exports it, and compares the tool's own MD5 list
    // with ffmpeg's framemd5 of that export.
    for (const Standard& s : kStandards) {
        SCOPED_TRACE(s.fieldLines);
        writeClip("a.oxm", s.fieldLines, 7);
        const Outcome exported = run("OXM export a.oxm -o a.y4m --quiet -y");
        ASSERT_EQ(exported.status, 0) << exported.err;
        const Outcome ours = run("OXM check --md5 --quiet a.oxm > ours.txt");
        ASSERT_EQ(ours.status, 0) << ours.err;
        const Outcome theirs = run("ffmpeg -nostdin -v error -i a.y4m -f framemd5 - > theirs.txt");
        ASSERT_EQ(theirs.status, 0) << theirs.err;
        // Seven frames give seven hashes; hashes() keeps the hash lines of a framemd5-style
        // listing.
        EXPECT_EQ(hashes(slurp(file("ours.txt"))).size(), 7u);
        // Line for line what framemd5 prints, only the program named differently.
        const Outcome diff = run("diff -I '^#software: ' ours.txt theirs.txt");
        EXPECT_EQ(diff.status, 0) << diff.out;
        // The software line is the one line diff is told to skip, so it is checked here
        // separately.
        EXPECT_NE(slurp(file("ours.txt")).find("#software: oxm (OxmLib2) "), std::string::npos);
        const Outcome probe = run("ffprobe -v error -show_entries stream=field_order,pix_fmt,r_frame_rate,height,color_range "
                              "-of default=noprint_wrappers=1 a.y4m");
        EXPECT_NE(probe.out.find("field_order=" + std::string(s.fieldOrder)), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find("pix_fmt=yuv422p"), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find("height=" + std::to_string(2 * s.fieldLines)), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find(std::string("r_frame_rate=") + s.rate), std::string::npos) << probe.out;
        // color_range=tv is ffprobe's name for limited range.
        EXPECT_NE(probe.out.find("color_range=tv"), std::string::npos) << probe.out;
    }
}

TEST_F(ToolTest, WovenLinesComeFromTheRightField) {
    // FFmpeg turns the export back into UYVY frames; each line must be the
    // field line the fixture wrote there.
    for (const Standard& s : kStandards) {
        SCOPED_TRACE(s.fieldLines);
        writeClip("a.oxm", s.fieldLines, 2);
        ASSERT_EQ(run("OXM export a.oxm -o a.y4m --quiet -y").status, 0);
        // ffmpeg turns the Y4M back into packed UYVY, two bytes per pixel, which makes a row of
        // 720 pixels 1440 bytes.
        ASSERT_EQ(run("ffmpeg -nostdin -v error -i a.y4m -f rawvideo -pix_fmt uyvy422 -y a.uyvy").status, 0);
        const std::string frames = slurp(file("a.uyvy"));
        // Bytes in one packed frame: 1440 bytes per line, times 2 fields, times the field lines;
        // for 243 lines that is 699840.
        const size_t lineBytes = 1440, frameBytes = lineBytes * 2 * s.fieldLines;
        ASSERT_EQ(frames.size(), 2 * frameBytes);
        // Only the 243-line standard is bottom-first ("bb"), and there field 2 lies on the top
        // row.
        const bool field2OnTop = s.fieldLines == 243;
        for (uint32_t f = 0; f < 2; ++f) {
            // Every 37th row and every 99th byte, so that both parities and spread-out positions
            // are checked without reading every byte.
            for (uint32_t row = 0; row < 2 * s.fieldLines; row += 37) {
                // Picks the field the row came from: with 243 lines, row 0 is even and field 2 is
                // on top, so descriptor 1; with 240 lines, row 0 gives descriptor 0.
                const size_t descriptor = (row % 2 == 0) == field2OnTop ? 1 : 0;
                const uint32_t line = row / 2;
                for (uint32_t x = 0; x < lineBytes; x += 99) {
                    ASSERT_EQ(static_cast<uint8_t>(frames[f * frameBytes + row * lineBytes + x]),
                              oxmtest::pictureByte(f, descriptor, line * lineBytes + x))
                        << "frame " << f << " row " << row << " byte " << x;
                }
            }
        }
    }
}

TEST_F(ToolTest, FfmpegDecodesTheClipsSamplesFromTheWav) {
    // Seven frames of 243-line video with two channels of sound at 48000 Hz.
    writeClip("a.oxm", 243, 7);
    ASSERT_EQ(run("OXM export a.oxm -o a.y4m --audio a.wav --quiet").status, 0);
    // The second export writes only sound, as 16-bit samples and only for frames 2 to 6.
    ASSERT_EQ(run("OXM export a.oxm --audio a16.wav --s16 --frames 2-6 --quiet").status, 0);
    const Outcome probe = run("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels "
                          "-of default=noprint_wrappers=1 a.wav");
    EXPECT_NE(probe.out.find("codec_name=pcm_s32le"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("sample_rate=48000"), std::string::npos) << probe.out;
    const std::vector<int32_t> s32 = int32s(run("ffmpeg -nostdin -v error -i a.wav -f s32le -").out);
    // Seven frames at the cadence 1601, 1601, 1602, 1602, 1602: the first five hold 8008 samples
    // and frames 5 and 6 begin the cycle again with 1601 each, 11210 in all.
    const uint64_t total = 8008 + 1601 + 1601;
    // Two channels interleaved, so two values for each sample.
    ASSERT_EQ(s32.size(), 2 * total);
    for (uint64_t n = 0; n < total; ++n) {
        ASSERT_EQ(s32[2 * n], oxmtest::sampleValue(n, 0)) << n;
        ASSERT_EQ(s32[2 * n + 1], oxmtest::sampleValue(n, 1)) << n;
    }
    // Frames 2 to 6 start at sample 1601 + 1601 and hold 1602 x 3 + 1601 x 2 samples, as 16-bit upper halves.
    const std::string s16 = run("ffmpeg -nostdin -v error -i a16.wav -f s16le -").out;
    // Frames 0 and 1 hold 1601 + 1601 = 3202 samples; frames 2 to 4 take 1602 each and frames 5
    // and 6 take 1601 each.
    const uint64_t first = 3202, count = 3 * 1602 + 2 * 1601;
    // Two channels at two bytes each: four bytes for each sample.
    ASSERT_EQ(s16.size(), 4 * count);
    for (uint64_t n = 0; n < count; ++n) {
        // Builds a signed 16-bit value from two little-endian bytes, as s16le is laid out.
        const auto value = [&](size_t at) {
            return static_cast<int16_t>(static_cast<uint8_t>(s16[at]) | (static_cast<uint8_t>(s16[at + 1]) << 8));
        };
        // The 16-bit sample must be the 32-bit value's top half, the same value shifted right by
        // 16.
        ASSERT_EQ(value(4 * n), static_cast<int16_t>(oxmtest::sampleValue(first + n, 0) >> 16)) << n;
        ASSERT_EQ(value(4 * n + 2), static_cast<int16_t>(oxmtest::sampleValue(first + n, 1) >> 16)) << n;
    }
}

TEST_F(ToolTest, FramesRangeAndSeparateFields) {
    writeClip("a.oxm", 240, 6);
    // The tool's MD5 list of all six frames, the reference the partial export is compared with.
    const std::vector<std::string> all = hashes(run("OXM check --md5 --quiet a.oxm").out);
    ASSERT_EQ(run("OXM export a.oxm -o part.y4m --frames 2-4 --quiet").status, 0);
    const std::vector<std::string> part = hashes(run("ffmpeg -nostdin -v error -i part.y4m -f framemd5 -").out);
    // Frames are counted from 0 and the range includes both ends: 2-4 gives hashes 2, 3 and 4.
    EXPECT_EQ(part, std::vector<std::string>(all.begin() + 2, all.begin() + 5));

    // With separate fields, frame 1 exports as two pictures of 240 lines each.
    ASSERT_EQ(run("OXM export a.oxm -o fields.y4m --fields separate --frames 1 --quiet").status, 0);
    ASSERT_EQ(run("ffmpeg -nostdin -v error -i fields.y4m -f rawvideo -pix_fmt uyvy422 -y fields.uyvy").status, 0);
    const std::string fields = slurp(file("fields.uyvy"));
    // One field of UYVY: 1440 bytes per line, times 240 lines.
    const size_t fieldBytes = 1440 * 240;
    ASSERT_EQ(fields.size(), 2 * fieldBytes);  // field 1, then field 2
    // Every 1001st byte; the first field must come from descriptor 0 and the second from
    // descriptor 1, both of frame 1.
    for (size_t i = 0; i < fieldBytes; i += 1001) {
        ASSERT_EQ(static_cast<uint8_t>(fields[i]), oxmtest::pictureByte(1, 0, static_cast<uint32_t>(i))) << i;
        ASSERT_EQ(static_cast<uint8_t>(fields[fieldBytes + i]), oxmtest::pictureByte(1, 1, static_cast<uint32_t>(i)));
    }
    const Outcome probe = run("ffprobe -v error -show_entries stream=height,r_frame_rate -of default=noprint_wrappers=1 "
                          "fields.y4m");
    EXPECT_NE(probe.out.find("height=240"), std::string::npos) << probe.out;
    // Separate fields run at the field rate, twice 30000/1001.
    EXPECT_NE(probe.out.find("r_frame_rate=60000/1001"), std::string::npos) << probe.out;
    // The clip's frames are 0 to 5, so a range ending at 6 is refused with status 2.
    EXPECT_EQ(run("OXM export a.oxm -o x.y4m --frames 4-6").status, 2);
}

TEST_F(ToolTest, KeyFieldsExportAsMono) {
    // The last argument asks the fixture for a clip that carries key fields as well as video.
    writeClip("k.oxm", 243, 2, true);
    ASSERT_EQ(run("OXM export k.oxm --key k.y4m --quiet").status, 0);
    // 48 bytes are the whole header line: 486 lines, bottom-first, 10:11 aspect and the mono
    // colour space ffmpeg reads as gray.
    EXPECT_EQ(slurp(file("k.y4m")).substr(0, 48), "YUV4MPEG2 W720 H486 F30000:1001 Ib A10:11 Cmono\n");
    ASSERT_EQ(run("ffmpeg -nostdin -v error -i k.y4m -f rawvideo -pix_fmt gray -y k.gray").status, 0);
    const std::string key = slurp(file("k.gray"));
    // Gray is one byte per pixel: two frames of 720 by 486.
    ASSERT_EQ(key.size(), 2u * 720 * 486);
    for (uint32_t f = 0; f < 2; ++f) {
        for (uint32_t row = 0; row < 486; row += 13) {
            const size_t descriptor = row % 2 == 0 ? 3 : 2;  // key field 2 on top
            for (uint32_t x = 0; x < 720; x += 71) {
                ASSERT_EQ(static_cast<uint8_t>(key[(f * 486 + row) * 720 + x]),
                          oxmtest::pictureByte(f, descriptor, row / 2 * 720 + x));
            }
        }
    }
    // A clip that does not exist gives status 2, as other unopenable inputs do.
    EXPECT_EQ(run("OXM export a-missing.oxm --key k2.y4m").status, 2);
}

TEST_F(ToolTest, FfmpegMadeFilesImportAndExportBackUnchanged) {
    const struct {
        const char* size;
        const char* rate;
        const char* field;
    } cases[] = {{"720x576", "25", "tff"}, {"720x486", "30000/1001", "bff"}, {"720x480", "30000/1001", "tff"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_EQ(run(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=") + c.size + ":rate=" + c.rate +
                      " -frames:v 12 -pix_fmt yuv422p -vf setfield=" + c.field + " in.y4m")
                      .status,
                  0);
        // 24-bit sound, as long as the video or shorter.
        ASSERT_EQ(run("ffmpeg -nostdin -v error -y -f lavfi -i sine=f=997:r=48000 -af volume=0.7 -ac 2 -t 0.38 "
                      "-c:a pcm_s24le in.wav")
                      .status,
                  0);
        // The import must keep the pictures' field order and the 24-bit sound that ffmpeg made.
        const Outcome imported = run("OXM import in.y4m --audio in.wav -o in.oxm --quiet -y");
        ASSERT_EQ(imported.status, 0) << imported.err;
        ASSERT_EQ(run("OXM export in.oxm -o out.y4m --audio out.wav --quiet --overwrite").status, 0);
        // Pictures come back byte for byte: ffmpeg's hashes of the export equal its hashes of the
        // input.
        EXPECT_EQ(hashes(run("ffmpeg -nostdin -v error -i out.y4m -f framemd5 -").out),
                  hashes(run("ffmpeg -nostdin -v error -i in.y4m -f framemd5 -").out));
        // Both WAVs are decoded to s32le, so that 24-bit input and the tool's output compare in
        // one format.
        const std::string before = run("ffmpeg -nostdin -v error -i in.wav -f s32le -").out;
        const std::string after = run("ffmpeg -nostdin -v error -i out.wav -f s32le -").out;
        // The exported sound may be longer, padded out to the video's length.
        ASSERT_GE(after.size(), before.size());
        EXPECT_TRUE(after.compare(0, before.size(), before) == 0) << "samples differ";
        // Whatever follows the original samples must be zero bytes.
        EXPECT_EQ(after.find_first_not_of('\0', before.size()), std::string::npos) << "the rest is silence";
    }
}

TEST_F(ToolTest, ImportReadsAPipeAndRawUyvy) {
    ASSERT_EQ(run("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 5 -pix_fmt yuv422p -y in.y4m")
                  .status,
              0);
    // The Y4M goes through a pipe, so the tool reads standard input without knowing its length.
    const Outcome piped = run("ffmpeg -nostdin -v error -i in.y4m -f yuv4mpegpipe - | OXM import - -o pipe.oxm");
    ASSERT_EQ(piped.status, 0) << piped.err;
    // The same pictures as raw uyvy422: only the bytes' order changes.
    ASSERT_EQ(run("ffmpeg -nostdin -v error -i in.y4m -pix_fmt uyvy422 -f rawvideo -y in.uyvy").status, 0);
    // Raw UYVY carries no header, so --size and --rate have to give the picture format.
    const Outcome raw = run("OXM import in.uyvy --size 720x576 --rate 25 -o raw.oxm --quiet");
    ASSERT_EQ(raw.status, 0) << raw.err;
    const std::vector<std::string> a = hashes(run("OXM check --md5 --quiet pipe.oxm").out);
    EXPECT_EQ(a.size(), 5u);
    // The pipe and the raw input make the same frames, and both match ffmpeg's hashes of the
    // source.
    EXPECT_EQ(a, hashes(run("OXM check --md5 --quiet raw.oxm").out));
    EXPECT_EQ(a, hashes(run("ffmpeg -nostdin -v error -i in.y4m -f framemd5 -").out));
}

TEST_F(ToolTest, ImportRefusesWhatAClipCannotHold) {
    // One chain builds every bad input: a size the clip cannot hold, 4:2:0 chroma, 44100 Hz sound,
    // mono sound, and one second of sound for two frames.
    ASSERT_EQ(run("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v 2 -pix_fmt yuv422p -y "
                  "small.y4m && ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 2 -pix_fmt yuv420p "
                  "-y c420.y4m && ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 2 -pix_fmt "
                  "yuv422p -y good.y4m && ffmpeg -nostdin -v error -f lavfi -i sine=r=44100 -ac 2 -t 0.1 -y cd.wav && "
                  "ffmpeg -nostdin -v error -f lavfi -i sine=r=48000 -ac 1 -t 0.1 -y mono.wav && ffmpeg -nostdin -v error -f lavfi "
                  "-i sine=r=48000 -ac 2 -t 1 -y long.wav")
                  .status,
              0);
    // Each entry gives a command, the exit status it must end with and a piece of its message; the
    // lambda is passed each command and checks that no x.oxm was left.
    expectRefusals(
        {
            {"OXM import small.y4m -o x.oxm", 1, "640x480 at 25/1 frames per second cannot be held"},
            {"OXM import c420.y4m -o x.oxm", 1, "C420jpeg pictures cannot be held"},
            {"OXM import good.y4m --audio cd.wav -o x.oxm", 1, "44100 Hz cannot be held"},
            {"OXM import good.y4m --audio mono.wav -o x.oxm", 1, "1 channel cannot be held"},
            {"OXM import good.y4m --audio long.wav -o x.oxm --quiet", 1, "runs 44160 samples past the 2 frames"},
            {"OXM import good.y4m --size 720x576 -o x.oxm", 2, "--size and --rate go together"},
            {"OXM import good.y4m", 2, "no output given"},
            {"OXM import nothere.y4m -o x.oxm", 2, "nothere.y4m: cannot open"},
        },
        [&](const char* command) {
            // A refused import must leave no output, not even a partial one.
            EXPECT_FALSE(std::ifstream(file("x.oxm")).good()) << command << " left its output behind";
        });
}

TEST_F(ToolTest, NoCommandOverwritesItsInput) {
    writeClip("a.oxm", 240, 2);
    ASSERT_EQ(run("OXM export a.oxm -o a.y4m --quiet").status, 0);
    const std::string clip = slurp(file("a.oxm")), y4m = slurp(file("a.y4m"));
    // The link gives a.oxm a second name, so a write through link.oxm would reach the clip being
    // read.
    ASSERT_EQ(::symlink("a.oxm", file("link.oxm").c_str()), 0);
    for (const char* command : {"OXM export a.oxm -o a.oxm", "OXM export a.oxm -o a.y4m --audio link.oxm",
                                "OXM import a.y4m -o a.y4m", "OXM import a.y4m -o ./a.y4m"}) {
        const Outcome r = run(command);
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_NE(r.err.find("would be overwritten"), std::string::npos) << command << ": " << r.err;
    }
    // Both inputs remain byte for byte what they were before the refused commands.
    EXPECT_TRUE(slurp(file("a.oxm")) == clip);
    EXPECT_TRUE(slurp(file("a.y4m")) == y4m);
}

TEST_F(ToolTest, FieldsOfTwoSizesAreRefusedBeforeAnyRead) {
    // Field 2's chunk is larger than field 1's: a buffer sized for field 1
    // would be overrun by the library's whole-chunk read.
    ClipLayout layout;
    // Field 1 has 240 lines and field 2 has 288, so the two field chunks differ in size.
    layout.descriptors = {oxmtest::videoField(240), oxmtest::videoField(288), oxmtest::audioStream()};
    oxmtest::writeClip(file("mixed.oxm"), layout, 2);
    for (const char* command : {"OXM export mixed.oxm -o m.y4m --quiet", "OXM check mixed.oxm --quiet"}) {
        const Outcome r = run(command);
        EXPECT_EQ(r.status, 1) << command;
        // The message gives the larger chunk's size, 288 lines times 1440 bytes, which is 414720
        // bytes.
        EXPECT_NE(r.err.find("mixed.oxm: video field 2 has 288-line fields in chunks of 414720 bytes"),
                  std::string::npos)
            << r.err;
    }
}

TEST_F(ToolTest, CheckFindsDamageAndSaysWhere) {
    writeClip("sound.oxm", 240, 7);
    // The layout is kept so the test can work out record and chunk positions in this file.
    const ClipLayout layout = writeClip("cut.oxm", 240, 7);
    // A quarter of the file: records 0 and 1 whole, then part of record 2.
    const uint64_t size = oxmtest::fileSizeOf(file("cut.oxm"));
    ASSERT_EQ(::truncate(file("cut.oxm").c_str(), static_cast<off_t>(size / 4)), 0);
    // The first 512 bytes come before the records, as the header patch below also assumes; the
    // remainder beyond the whole records is what check reports as trailing bytes.
    const uint64_t whole = (size / 4 - 512) / layout.recordSize();
    const uint64_t partial = (size / 4 - 512) % layout.recordSize();
    // Frame 6's audio chunk says one sample fewer than the cadence.
    writeClip("header.oxm", 240, 7);
    {
        std::fstream f(file("header.oxm"), std::ios::in | std::ios::out | std::ios::binary);
        // The byte count sits 4 bytes into the audio chunk of frame 6's record, chunk 2 of that
        // record.
        f.seekp(512 + 6 * layout.recordSize() + layout.chunkOffset(2) + 4);
        // 1600 samples times 8 bytes, two channels of 32-bit samples, which is 12800; the cadence
        // gives frame 6 1601 samples, 12808 bytes.
        const uint32_t wrong = 1600 * 8;
        f.write(reinterpret_cast<const char*>(&wrong), 4);
    }
    // A hundred bytes of 'x' are neither a clip nor an image the tool recognises.
    oxmtest::writeWholeFile(file("junk.oxm"), std::vector<uint8_t>(100, 'x'));

    Outcome r = run("OXM check sound.oxm --quiet");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("sound.oxm: sound, 7 frames"), std::string::npos) << r.out;
    r = run("OXM check cut.oxm --quiet");
    // A cut record is damage, status 1, and the message counts its trailing bytes.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(std::to_string(partial) + " trailing bytes"), std::string::npos) << r.out;
    r = run("OXM check header.oxm --quiet");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("frame 6: audio chunk header says 12800 bytes of samples, the cadence 12808"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("header.oxm: damaged, 1 problem, 7 frames"), std::string::npos) << r.out;
    r = run("OXM check junk.oxm --quiet");
    // An input the tool cannot read at all is status 2, worse than damage.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("junk.oxm: neither a clip file nor a still image"), std::string::npos) << r.err;
    // The worst file decides the status.
    EXPECT_EQ(run("OXM check sound.oxm cut.oxm --quiet").status, 1);
    // Status 2 from the junk file outweighs status 1 from the cut file.
    EXPECT_EQ(run("OXM check cut.oxm junk.oxm --quiet").status, 2);

    r = run("OXM info cut.oxm");
    EXPECT_NE(r.out.find("partial record   " + std::to_string(partial) + " bytes"), std::string::npos) << r.out;
    // info counts only whole records as frames.
    EXPECT_NE(r.out.find("frames           " + std::to_string(whole) + " ("), std::string::npos) << r.out;
}

TEST_F(ToolTest, InfoJsonParsesAndCarriesTheFacts) {
    writeClip("a.oxm", 243, 7);
    writeClip("b.oxm", 288, 3);
    // Cutting 1000 bytes off b's last record leaves two whole frames and a partial record.
    ASSERT_EQ(::truncate(file("b.oxm").c_str(), static_cast<off_t>(oxmtest::fileSizeOf(file("b.oxm")) - 1000)), 0);
    const Outcome r = run(
        "OXM info --json a.oxm b.oxm | python3 -c 'import json,sys; d=json.load(sys.stdin); "
        "a,b=d; print(a[\"video\"][\"field_order\"], a[\"video\"][\"frame_lines\"], a[\"frames\"], "
        "a[\"audio\"][\"cadence\"], a[\"audio\"][\"samples\"], a[\"fields_per_second\"], a[\"frames_per_second_ratio\"], "
        "a[\"partial_record_bytes\"], b[\"frames\"], b[\"partial_record_bytes\"], b[\"fields_per_second_ratio\"], "
        "b[\"key\"], a[\"duration\"] == 7 * 1001 / 30000, b[\"duration\"])'");
    ASSERT_EQ(r.status, 0) << r.err;
    // One 288-line record: two field chunks of 414720 bytes each plus the remaining bytes of that
    // record.
    const uint32_t record625 = 2 * 414720 + 15872;
    // For a: bottom-first 486 lines, the five-frame cadence, 11210 samples over seven frames,
    // 60000/1001 fields per second in decimal. For b: two frames at 25 per second, so 0.08 s, and
    // no key stream, printed by python as None.
    EXPECT_EQ(r.out, "bottom_first 486 7 [1601, 1601, 1602, 1602, 1602] 11210 59.94005994005994 30000/1001 0 2 " +
                         std::to_string(record625 - 1000) + " 50/1 None True 0.08\n");
    const Outcome bad = run("OXM info --json a.oxm missing.oxm");
    // One unreadable file gives status 2, but the JSON still has an entry for it carrying the
    // error.
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("\"error\": \"missing.oxm: No such file or directory\""), std::string::npos) << bad.out;
}

// The JSON carries the judgement word for word as the text's state line
// prints it, for every kind of verdict info can reach.
TEST_F(ToolTest, InfoJsonStateIsTheTextsState) {
    writeClip("sound.oxm", 240, 6);
    clearAudio("pictures.oxm", writeClip("pictures.oxm", 240, 6), 0, 6);
    // Frames 3 to 5 lose their sound; of the first five frames that info reads, frames 3 and 4 are
    // without it, hence "in 2 frames".
    clearAudio("late.oxm", writeClip("late.oxm", 240, 6), 3, 3);  // info reads the first five
    // Two whole records followed by 1000 bytes of a third.
    cutAfterRecords("cut.oxm", writeClip("cut.oxm", 240, 4), 2, 1000);
    struct Case {
        const char* file;
        const char* state;
    };
    const Case cases[] = {
        {"sound.oxm", "sound"},
        {"pictures.oxm", "sound (sound not yet laid)"},
        {"late.oxm", "sound (sound not yet laid in 2 frames)"},
        {"cut.oxm", "damaged, 1 problem (the first: 1000 trailing bytes after the last whole frame record (a record "
                    "cut short); oxm check tells more)"},
    };
    std::string files;
    for (const Case& c : cases) files += std::string(" ") + c.file;
    // The python filter prints one state per file, in the order the files were given.
    const Outcome json = run("OXM info --json" + files +
                             " | python3 -c 'import json,sys; [print(f[\"state\"]) for f in json.load(sys.stdin)]'");
    ASSERT_EQ(json.status, 0) << json.err;
    std::istringstream states(json.out);
    for (const Case& c : cases) {
        std::string state;
        EXPECT_TRUE(std::getline(states, state)) << json.out;
        EXPECT_EQ(state, c.state) << c.file;
        const Outcome text = run(std::string("OXM info ") + c.file);
        EXPECT_EQ(text.status, 0) << text.err;
        // The text form pads the label and ends the line straight after the state.
        EXPECT_NE(text.out.find(std::string("\nstate            ") + c.state + "\n"), std::string::npos) << text.out;
    }
}

TEST_F(ToolTest, AStillExportsAsAOneFrameClip) {
    // A 64 by 48 gradient saved as an old-style BMP, a still image rather than a clip.
    ASSERT_EQ(run("convert -size 64x48 gradient:red-blue BMP3:still.bmp").status, 0);
    const Outcome exported = run("OXM export still.bmp -o still.y4m --quiet");
    ASSERT_EQ(exported.status, 0) << exported.err;
    // 61 bytes cover the stream header line and the FRAME tag that follows it: one frame at 1:1,
    // progressive, square pixels, limited range.
    EXPECT_EQ(slurp(file("still.y4m")).substr(0, 61), "YUV4MPEG2 W64 H48 F1:1 Ip A1:1 C422 XCOLORRANGE=LIMITED\nFRAME");
    const std::vector<std::string> ours = hashes(run("OXM check --md5 --quiet still.bmp").out);
    EXPECT_EQ(ours.size(), 1u);
    // The tool's hash of the still equals ffmpeg's hash of its export.
    EXPECT_EQ(ours, hashes(run("ffmpeg -nostdin -v error -i still.y4m -f framemd5 -").out));
    const Outcome info = run("OXM info still.bmp");
    EXPECT_NE(info.out.find("picture          64 x 48"), std::string::npos) << info.out;
    // A progressive still has no fields to separate, so the export is refused with status 1.
    EXPECT_EQ(run("OXM export still.bmp -o f.y4m --fields separate").status, 1);
}

TEST_F(ToolTest, AStillsAlphaExportsAsItsKey) {
    // The -fx expression sets alpha to the column's fraction of the width, a ramp from left to
    // right.
    ASSERT_EQ(run("convert -size 64x48 gradient:red-blue -alpha set -channel A -fx 'i/w' a.tga").status, 0);
    ASSERT_EQ(run("OXM export a.tga -o a.y4m --key ak.y4m --quiet").status, 0);
    EXPECT_EQ(slurp(file("ak.y4m")).substr(0, 37), "YUV4MPEG2 W64 H48 F1:1 Ip A1:1 Cmono\n");
    // ImageMagick's own reading of the alpha is the reference.
    const std::string expected = run("convert a.tga -alpha extract -depth 8 gray:-").out;
    const std::string key = run("ffmpeg -nostdin -v error -i ak.y4m -f rawvideo -pix_fmt gray -").out;
    // One gray byte per pixel of the 64 by 48 still.
    ASSERT_EQ(expected.size(), 64u * 48u);
    EXPECT_TRUE(key == expected);
}

TEST_F(ToolTest, HelpVersionUsageAndProgress) {
    const Outcome help = run("OXM --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("oxm export FILE -o OUT.y4m"), std::string::npos);
    EXPECT_EQ(run("OXM export --help").status, 0);
    const Outcome version = run("OXM --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("oxm (OxmLib2) ", 0), 0u) << version.out;
    // Each wrong use gives status 2 and exactly one line on standard error beginning with "oxm: ".
    for (const char* wrong : {"OXM", "OXM frobnicate", "OXM info", "OXM check --md6 a", "OXM export a.oxm b.oxm"}) {
        const Outcome r = run(wrong);
        EXPECT_EQ(r.status, 2) << wrong;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << wrong << ": " << r.err;
        EXPECT_EQ(r.err.rfind("oxm: ", 0), 0u) << r.err;
    }
    // Twenty frames, enough for the progress line to show a count.
    writeClip("a.oxm", 240, 20);
    // Standard error is no terminal here: no progress at all.
    const Outcome silent = run("OXM export a.oxm -o a.y4m");
    EXPECT_EQ(silent.status, 0);
    EXPECT_EQ(silent.err, "");
    // On a terminal (script gives one) a bar, also for input from a pipe,
    // whose length is not known: frames and rate without a total.
    const Outcome bar = run("script -qec 'OXM export a.oxm -o b.y4m' /dev/null");
    EXPECT_NE(bar.out.find("20/20 frames"), std::string::npos) << bar.out;
    const Outcome piped = run("script -qec 'cat a.y4m | OXM import - -o a.oxm -y' /dev/null");
    EXPECT_EQ(piped.status, 0) << piped.out;
    // A count of 20 frames with no total after it, since input from a pipe has no known length.
    EXPECT_NE(piped.out.find(" 20 frames "), std::string::npos) << piped.out;
    EXPECT_NE(piped.out.find(" fps"), std::string::npos) << piped.out;
    // --quiet keeps the bar off even on a terminal.
    EXPECT_EQ(run("script -qec 'OXM export a.oxm -o a.y4m --quiet -y' /dev/null").out, "");
}

// The manual page is written beside the help text: every option and command
// of one is in the other.
TEST_F(ToolTest, ManualPageNamesWhatHelpNames) {
    const std::string help = run("OXM --help").out;
    const std::string manual = slurp(OXM_MANUAL_PATH);
    ASSERT_FALSE(manual.empty());
    // Collects the word after each occurrence of the prefix, made of letters, digits and dashes:
    // "--frames 2-4" yields "frames", and a bare "--" followed by a space yields nothing.
    const auto words = [](const std::string& text, const std::string& prefix) {
        std::vector<std::string> found;
        for (size_t at = 0; (at = text.find(prefix, at)) != std::string::npos; at += prefix.size()) {
            size_t end = at + prefix.size();
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
            if (end > at + prefix.size()) found.push_back(text.substr(at + prefix.size(), end - at - prefix.size()));
        }
        return found;
    };
    // In roff a dash is written "\-".
    std::string plainManual;
    // Drops each backslash that stands before a dash, so that the roff text "\-\-audio" reads
    // "--audio".
    for (size_t i = 0; i < manual.size(); ++i) {
        if (manual[i] == '\\' && i + 1 < manual.size() && manual[i + 1] == '-') continue;
        plainManual += manual[i];
    }
    // Every option in the help text must appear in the manual page.
    for (const std::string& option : words(help, "--")) {
        EXPECT_NE(plainManual.find("--" + option), std::string::npos) << "--" << option << " is not in oxm.1";
    }
    // And every option in the manual page must appear in the help text.
    for (const std::string& option : words(plainManual, "--")) {
        EXPECT_NE(help.find("--" + option), std::string::npos) << "--" << option << " is not in --help";
    }
    for (const char* command : {"info", "check", "export", "import", "demo"}) {
        EXPECT_NE(plainManual.find(std::string("oxm ") + command), std::string::npos) << command;
    }
}

// Records laid down with their pictures alone carry audio headers of 0
// bytes: sound not yet laid, which the library takes, not damage.
TEST_F(ToolTest, SoundNotYetLaidIsNotDamage) {
    // All six frames lose their audio chunk's byte count, standing for pictures laid down before
    // their sound.
    clearAudio("pictures.oxm", writeClip("pictures.oxm", 240, 6), 0, 6);
    const Outcome check = run("OXM check pictures.oxm --quiet");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("pictures.oxm: sound (sound not yet laid), 6 frames"), std::string::npos) << check.out;
    EXPECT_NE(run("OXM info pictures.oxm").out.find("state            sound (sound not yet laid)"), std::string::npos);
    const Outcome exported = run("OXM export pictures.oxm -o p.y4m --audio p.wav --quiet");
    EXPECT_EQ(exported.status, 0) << exported.err;
    const std::string samples = run("ffmpeg -nostdin -v error -i p.wav -f s32le -").out;
    // Six frames hold 8008 + 1601 samples; at 8 bytes for each sample of two 32-bit channels, that
    // is 76872 bytes.
    EXPECT_EQ(samples.size(), (8008u + 1601u) * 8u);
    EXPECT_EQ(samples.find_first_not_of('\0'), std::string::npos) << "sound not laid exports as silence";
}

TEST_F(ToolTest, ADamagedClipExportsOnlyWhenForced) {
    // Two whole records then 1000 bytes of a third, so exactly one problem.
    cutAfterRecords("cut.oxm", writeClip("cut.oxm", 240, 4), 2, 1000);
    Outcome r = run("OXM export cut.oxm -o cut.y4m --quiet");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cut.oxm: 1000 trailing bytes after the last whole frame record"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    // The refused export leaves no partial output file behind.
    EXPECT_FALSE(std::ifstream(file("cut.y4m")).good()) << "nothing is left of the refused export";
    r = run("OXM export cut.oxm -o cut.y4m --quiet --force");
    EXPECT_EQ(r.status, 0) << r.err;
    // With --force, the only line on standard error is the warning.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("warning: exported with --force despite 1 problem"), std::string::npos) << r.err;
    // Only the two whole frames are exported; the partial record is not.
    EXPECT_EQ(hashes(run("ffmpeg -nostdin -v error -i cut.y4m -f framemd5 -").out).size(), 2u);
}

// A failed command never touches a file it did not make: the clip it would
// have replaced stays byte for byte, no new file is left beside it.
TEST_F(ToolTest, AFailedImportLeavesTheClipItWouldReplace) {
    writeClip("keep.oxm", 288, 2);
    const std::vector<uint8_t> before = oxmtest::readWholeFile(file("keep.oxm"));
    // One frame and a half of raw pictures, and a Y4M whose second frame is cut short.
    oxmtest::writeWholeFile(file("odd.uyvy"), std::vector<uint8_t>(720 * 576 * 3, 0x80));
    // 1500000 bytes of three frames cut through the second one, frame 1 when counted from 0.
    ASSERT_EQ(run("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 3 -pix_fmt yuv422p "
                  "-y whole.y4m && head -c 1500000 whole.y4m > torn.y4m")
                  .status,
              0);
    expectRefusals(
        {
            {"OXM import odd.uyvy --size 720x576 --rate 25 -o keep.oxm -y", 2, "not a whole number of"},
            {"OXM import torn.y4m -o keep.oxm -y --quiet", 1, "frame 1 is cut short"},
            {"OXM import whole.y4m -o keep.oxm --quiet", 2, "keep.oxm: exists; -y replaces it"},
            {"OXM import whole.y4m -o keep.oxm -n --quiet", 2, "keep.oxm: exists; -y replaces it"},
            {"OXM import whole.y4m -o keep.oxm -n -y", 2, "contradict"},
        },
        [&](const char* command) {
            // The clip the import would replace is unchanged after each refusal.
            EXPECT_TRUE(oxmtest::readWholeFile(file("keep.oxm")) == before) << command;
            // No file whose name begins with ".oxm-" may remain in the folder.
            EXPECT_EQ(run("ls -A | grep -c '^\\.oxm-'").out, "0\n") << command << " left a file of its own";
        });
    // With -y and a whole input, the same import now replaces the clip.
    const Outcome replaced = run("OXM import whole.y4m -o keep.oxm -y --quiet");
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(hashes(run("OXM check --md5 --quiet keep.oxm").out), hashes(run("ffmpeg -nostdin -v error -i whole.y4m -f framemd5 -").out));
}

TEST_F(ToolTest, AFifoOutputSurvivesAFailedCommand) {
    writeClip("a.oxm", 240, 2);
    // Sixty-four bytes of 'x' named .jpg, an input that cannot be read.
    oxmtest::writeWholeFile(file("bad.jpg"), std::vector<uint8_t>(64, 'x'));
    // The FIFO stands for an output that is not a plain file.
    ASSERT_EQ(::mkfifo(file("out.fifo").c_str(), 0600), 0);
    for (const char* command : {"OXM export bad.jpg -o out.fifo --quiet", "OXM import bad.jpg -o out.fifo --quiet",
                                // Stopped while it waits for a reader to open the FIFO: signalled once
                                // the kernel shows it blocked there, not after some fixed time.
                                "OXM export a.oxm -o out.fifo --quiet & p=$!; n=0;"
                                " until grep -qx wait_for_partner /proc/$p/wchan 2>/dev/null; do"
                                "   n=$((n+1)); [ $n -lt 12000 ] || { kill -9 $p; echo never blocked >&2; exit 99; };"
                                "   sleep 0.005; done;"
                                " kill -INT $p; wait $p"}) {
        const Outcome r = run(command);
        EXPECT_NE(r.status, 0) << command;
        EXPECT_NE(r.status, 99) << r.err;
        struct stat st;
        // The output must still exist and still be a FIFO after each failure.
        ASSERT_EQ(::stat(file("out.fifo").c_str(), &st), 0) << command << " removed the FIFO";
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << command;
    }
    // Written through to a reader, without -y.
    const Outcome r = run("timeout 20 cat out.fifo > got.y4m & OXM export a.oxm -o out.fifo --quiet; s=$?; wait; exit $s");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(hashes(run("ffmpeg -nostdin -v error -i got.y4m -f framemd5 -").out).size(), 2u);
    // A device is written as it is, also without -y.
    EXPECT_EQ(run("OXM export a.oxm -o /dev/null --quiet").status, 0);
}

TEST_F(ToolTest, ReplacingNeedsYesAndOneFileTakesOneOutput) {
    writeClip("a.oxm", 240, 2);
    // A three-byte file that is already there, standing for an older output.
    oxmtest::writeWholeFile(file("old.y4m"), {'o', 'l', 'd'});
    Outcome r = run("OXM export a.oxm -o old.y4m --quiet");
    EXPECT_EQ(r.status, 2);
    // Without -y the file stays as it was, three bytes.
    EXPECT_EQ(oxmtest::fileSizeOf(file("old.y4m")), 3u);
    ASSERT_EQ(::chmod(file("old.y4m").c_str(), 0640), 0);
    r = run("OXM export a.oxm -o old.y4m --quiet -y");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(file("old.y4m")).substr(0, 9), "YUV4MPEG2");
    struct stat st;
    ASSERT_EQ(::stat(file("old.y4m").c_str(), &st), 0);
    // Replacement keeps the mode that was set before the export.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
    // Through a link the file it leads to is replaced, and the link stays.
    ASSERT_EQ(::symlink("old.y4m", file("link.y4m").c_str()), 0);
    // The export writes through the link to old.y4m, the file it leads to.
    EXPECT_EQ(run("OXM export a.oxm -o link.y4m --frames 0 --quiet -y").status, 0);
    ASSERT_EQ(::lstat(file("link.y4m").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // old.y4m now holds the single frame 0.
    EXPECT_EQ(hashes(run("ffmpeg -nostdin -v error -i old.y4m -f framemd5 -").out).size(), 1u);
    // Each command gives one file or standard output as two outputs, or as the input and an
    // output.
    for (const char* command : {"OXM export a.oxm -o x.out --audio x.out", "OXM export a.oxm -o x.out --audio ./x.out",
                                "OXM export a.oxm -o - --audio -", "OXM import old.y4m --audio old.y4m -o n.oxm"}) {
        r = run(command);
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // None of the refused commands left x.out.
    EXPECT_FALSE(std::ifstream(file("x.out")).good());
}

// Runs the tool in the test's folder with its standard input from a pipe
// the test holds; what it writes to standard error goes to `errName`.
struct PipedTool {
    // -1 means no child was started.
    pid_t pid = -1;
    int input = -1;  // the pipe's writing end
};

PipedTool startPiped(const std::string& folder, const std::vector<std::string>& words, const std::string& errName) {
    PipedTool tool;
    int ends[2];
    // When the pipe cannot be made, pid stays -1 and the caller's check on it fails.
    if (::pipe(ends) != 0) return tool;
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    // argv is also built before the fork, so the child only opens, duplicates and calls exec.
    const std::string errPath = folder + "/" + errName;  // made before the fork: the child only calls the system
    tool.pid = ::fork();
    // The child takes the pipe's reading end as standard input, discards standard output and sends
    // standard error to the file; any step failing ends it with 127.
    if (tool.pid == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int none = ::open("/dev/null", O_WRONLY);
        // On each path the child closes its copy of the writing end before exec, so once the test
        // closes its end the tool's input reaches end of file.
        if (::chdir(folder.c_str()) != 0 || err < 0 || none < 0 || ::dup2(ends[0], 0) < 0 || ::dup2(none, 1) < 0 ||
            ::dup2(err, 2) < 0) {
            ::_exit(127);
        }
        ::close(ends[1]);
        ::execv(OXM_TOOL_PATH, argv.data());
        ::_exit(127);
    }
    ::close(ends[0]);
    // Both ends are closed when the fork failed, and the caller sees pid -1.
    if (tool.pid < 0) {
        ::close(ends[1]);
        return tool;
    }
    tool.input = ends[1];
    return tool;
}

// Writes all of `bytes`; false when the reader went away or a write failed.
bool writeAll(int fd, const std::string& bytes) {
    // A short write only advances done, and the loop writes the rest.
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero or a failure ends the loop; with SIGPIPE ignored, a reader that has gone makes the
        // write fail with EPIPE.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Ctrl-C (and SIGTERM) in the middle of an import: the progress line ends,
// the clip being replaced is untouched, the status says which signal. The
// signal comes once the pictures are in the pipe and the pipe is still
// open, so the import has begun and waits for more.
TEST_F(ToolTest, AnInterruptedImportLeavesNothingBehind) {
    ASSERT_EQ(run("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 4 -pix_fmt yuv422p "
                  "-y in.y4m").status,
              0);
    // The clip the interrupted import would replace.
    writeClip("keep.oxm", 288, 1);
    const std::vector<uint8_t> before = oxmtest::readWholeFile(file("keep.oxm"));
    const std::string pictures = slurp(file("in.y4m"));
    // A tool that dies early must fail the write, not end the test.
    struct sigaction ignore {}, previous{};
    ignore.sa_handler = SIG_IGN;
    // The previous action is saved so it can be put back after the loop.
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& c : cases) {
        PipedTool tool = startPiped(dir.path(), {OXM_TOOL_PATH, "import", "-", "-o", "keep.oxm", "-y"}, "err.txt");
        ASSERT_GT(tool.pid, 0);
        // All four frames go into the pipe before the signal, so the import is under way.
        EXPECT_TRUE(writeAll(tool.input, pictures)) << "the import stopped reading";
        // The signal comes before the writing end is closed, while the import is still waiting for
        // more input.
        ASSERT_EQ(::kill(tool.pid, c.signal), 0);
        ::close(tool.input);
        int status = 0;
        ASSERT_EQ(::waitpid(tool.pid, &status, 0), tool.pid);
        const std::string err = slurp(file("err.txt"));
        // The tool has to catch the signal and exit with a status, not be killed by it.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << err;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << err;
        EXPECT_NE(err.find("oxm: interrupted"), std::string::npos) << err;
        EXPECT_TRUE(oxmtest::readWholeFile(file("keep.oxm")) == before);
        // The interrupted import leaves no file whose name begins with ".oxm-".
        EXPECT_EQ(run("ls -A | grep -c '^\\.oxm-'").out, "0\n");
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
}

TEST_F(ToolTest, FailedWritesToStandardOutputAreFailures) {
    writeClip("a.oxm", 240, 2);
    // Writes to /dev/full fail with "No space left on device", so each command's standard output
    // fails.
    for (const char* command : {"OXM info --json a.oxm > /dev/full", "OXM info a.oxm > /dev/full",
                                "OXM check --md5 --quiet a.oxm > /dev/full", "OXM export a.oxm -o - --quiet > /dev/full"}) {
        const Outcome r = run(command);
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find("standard output: write failed: No space left on device"), std::string::npos)
            << command << ": " << r.err;
    }
}

TEST_F(ToolTest, InputsAreKnownByTheirContent) {
    ASSERT_EQ(run("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 2 -pix_fmt yuv422p "
                  "-y in.y4m && ffmpeg -nostdin -v error -f lavfi -i sine=r=48000 -ac 2 -t 0.04 -y s.wav")
                  .status,
              0);
    const std::vector<std::string> reference = hashes(run("ffmpeg -nostdin -v error -i in.y4m -f framemd5 -").out);
    // A Y4M stream is read as one, also with --size and --rate that agree.
    Outcome r = run("OXM import in.y4m --size 720x576 --rate 25 -o agree.oxm --quiet");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(hashes(run("OXM check --md5 --quiet agree.oxm").out), reference);
    // A size that differs from the header is refused with status 2.
    r = run("OXM import in.y4m --size 720x486 --rate 30000/1001 -o x.oxm");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--size 720x486 contradicts the YUV4MPEG2 header"), std::string::npos) << r.err;
    // A WAV given as the picture input is recognised by its content and pointed to --audio.
    r = run("OXM import s.wav -o x.oxm");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("s.wav: is a WAV file; sound goes with --audio"), std::string::npos) << r.err;
    // A NUL in the stream header: refused with its place.
    std::string y4m = slurp(file("in.y4m"));
    // Byte 13 falls inside the stream's first header line.
    y4m[13] = '\0';
    oxmtest::writeWholeFile(file("nul.y4m"), std::vector<uint8_t>(y4m.begin(), y4m.end()));
    r = run("OXM import nul.y4m -o x.oxm");
    EXPECT_EQ(r.status, 2);
    // The message gives the byte's position and its value in hex.
    EXPECT_NE(r.err.find("byte 13 of the stream, in a header line, is 0x00"), std::string::npos) << r.err;
    EXPECT_FALSE(std::ifstream(file("x.oxm")).good());
}

// Key fields come in from a grey stream and go out as they came.
TEST_F(ToolTest, KeyFieldsImportFromAGreyStream) {
    writeClip("k.oxm", 243, 3, true);
    // One export gives the pictures, the key and the sound, the three inputs of the import.
    ASSERT_EQ(run("OXM export k.oxm -o v.y4m --key k.y4m --audio a.wav --quiet").status, 0);
    const Outcome imported = run("OXM import v.y4m --key k.y4m --audio a.wav -o back.oxm --quiet");
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(run("OXM info back.oxm").out.find("streams          video yes, key yes, audio yes"), std::string::npos);
    ASSERT_EQ(run("OXM export back.oxm -o v2.y4m --key k2.y4m --audio a2.wav --quiet").status, 0);
    // Exporting the reimported clip reproduces each of the three files byte for byte.
    for (const char* name : {"v", "k", "a"}) {
        const std::string ext = std::string(name) == "a" ? ".wav" : ".y4m";
        EXPECT_TRUE(slurp(file(name + ext)) == slurp(file(name + std::string("2") + ext))) << name;
    }
    // FFmpeg's grey stream of another size, and a key shorter than the pictures.
    ASSERT_EQ(run("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -frames:v 1 "
                  "-pix_fmt gray -y small.y4m && head -c 400000 k.y4m > short.y4m")
                  .status,
              0);
    // A key of a different size and a key stream that is cut short are status 1; one file given as
    // two inputs is status 2.
    expectRefusals({{"OXM import v.y4m --key small.y4m -o x.oxm", 1, "720x480 at 30000/1001 is not the pictures'"},
                    {"OXM import v.y4m --key v.y4m -o x.oxm", 2, "given as two of the inputs"},
                    {"OXM import v.y4m --key short.y4m -o x.oxm --quiet", 1, "short.y4m: frame 1 is cut short"}},
                   [&](const char* command) { EXPECT_FALSE(std::ifstream(file("x.oxm")).good()) << command; });
}

// The demo replaces the clip it wrote before (scripts/demo.sh runs it every
// time), and nothing else of that name.
TEST_F(ToolTest, TheDemoReplacesOnlyItsOwnClip) {
    // The second run replaces the clip the first run made.
    for (int run = 0; run < 2; ++run) {
        const Outcome r = runDemo();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("state            sound"), std::string::npos) << r.out;
    }
    // A clip of the same name made by another writer stands for a file the demo did not make.
    writeClip("oxm-demo.oxm", 240, 2);
    const std::vector<uint8_t> before = oxmtest::readWholeFile(file("oxm-demo.oxm"));
    const Outcome refused = runDemo();
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("exists; -y replaces it"), std::string::npos) << refused.err;
    // The refused run leaves that clip byte for byte.
    EXPECT_TRUE(oxmtest::readWholeFile(file("oxm-demo.oxm")) == before);
}

}  // namespace

// Standard output redirected to a file, named as a path: the export is
// appended where the shell put it, never renamed over the file.
TEST_F(ToolTest, StandardOutputByAnyNameIsWrittenNotReplaced) {
    writeClip("a.oxm", 240, 2);
    ASSERT_EQ(run("OXM export a.oxm -o plain.y4m --quiet").status, 0);
    const std::string exported = slurp(file("plain.y4m"));
    ASSERT_FALSE(exported.empty());
    // Three path names for standard output; the shell's >> opens it for appending to log.
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        // log is reset to four bytes before each name.
        oxmtest::writeWholeFile(file("log"), std::vector<uint8_t>{'l', 'o', 'g', '\n'});
        const Outcome r = run(std::string("OXM export a.oxm -o ") + name + " -y --quiet >> log");
        EXPECT_EQ(r.status, 0) << r.err;
        // The export follows the existing text, so it was appended and not put in place of the
        // file.
        EXPECT_EQ(slurp(file("log")), "log\n" + exported);
        EXPECT_EQ(run("ls -A | grep -c '^\\.oxm-'").out, "0\n");
    }
}
