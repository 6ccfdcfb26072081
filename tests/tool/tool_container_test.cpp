// oxm against files in the containers FFmpeg writes: what ffmpeg makes
// imports to exactly the pictures ffmpeg decodes, fields keep their time,
// alpha becomes the key, and every export reads back in ffprobe as flagged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_fixture.h"

namespace {

using namespace tooltest;

const char* const kFfmpeg = "ffmpeg -nostdin -v error -y ";

// The framemd5 hashes of the first video stream of `input` decoded to `format`.
std::string decodedHashes(const std::string& input, const std::string& filter = "-pix_fmt yuv422p") {
    return std::string(kFfmpeg) + "-i " + input + " -map 0:v:0 " + filter + " -f framemd5 -";
}

// ffprobe's compact line for stream `stream` of `file`.
std::string probeCommand(const std::string& file, const std::string& stream) {
    return "ffprobe -v error -select_streams " + stream +
           " -show_entries stream=codec_name,pix_fmt,field_order,sample_aspect_ratio,sample_rate,channels,color_space,"
           "color_range -of compact=p=0 " + file;
}

// The luma plane of the first frame of a YUV4MPEG2 4:2:2 file, as it lies.
class ContainerTest : public ToolTest {
protected:
    std::string lumaOf(const std::string& y4m, uint32_t lines) {
        const std::string planar = run(std::string(kFfmpeg) + "-i " + y4m + " -frames:v 1 -f rawvideo -").out;
        EXPECT_EQ(planar.size(), size_t{720} * lines * 2);
        return planar.substr(0, size_t{720} * lines);
    }
};

TEST_F(ToolTest, ContainersImportToThePicturesFfmpegDecodes) {
    const struct {
        const char* file;
        const char* size;
        const char* rate;
        const char* codec;  // 4:2:2 at the standard's size: no conversion on either side
        const char* soundRate;
        const char* soundNote;
    } cases[] = {
        {"src.mov", "720x576", "25", "-c:v rawvideo -pix_fmt uyvy422 -c:a pcm_s24le", "44100",
         "resampled from 44100 Hz to 48000 Hz and remixed from mono"},
        {"src.mkv", "720x480", "30000/1001", "-c:v ffv1 -pix_fmt yuv422p -c:a flac", "44100",
         "resampled from 44100 Hz to 48000 Hz and remixed from mono"},
        // MXF carries 48 kHz sound only.
        {"src.mxf", "720x576", "25", "-c:v mpeg2video -pix_fmt yuv422p -b:v 30M -c:a pcm_s16le", "48000",
         "the sound is remixed from mono"},
        {"src.mp4", "720x486", "30000/1001", "-c:v libx264 -pix_fmt yuv422p -crf 30 -c:a aac", "44100",
         "resampled from 44100 Hz to 48000 Hz and remixed from mono"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Four frames (sources of a duration: ffmpeg's MXF muxer keeps one
        // frame when the output is cut instead), sound of one channel,
        // mostly at 44100 Hz: converted on the way in.
        const std::string seconds = std::string(c.rate) == "25" ? "0.16" : "0.13";
        ASSERT_EQ(run(std::string(kFfmpeg) + "-f lavfi -i testsrc2=size=" + c.size + ":rate=" + c.rate + ":d=" +
                      seconds + " -f lavfi -i sine=f=500:r=" + c.soundRate + ":d=" + seconds + " " + c.codec + " " +
                      c.file)
                      .status,
                  0);
        const Outcome imported = run(std::string("OXM import ") + c.file + " -o in.oxm -y");
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_NE(imported.err.find(c.soundNote), std::string::npos) << imported.err;
        const std::vector<std::string> got = hashes(run("OXM check --md5 --quiet in.oxm").out);
        EXPECT_EQ(got.size(), 4u);
        EXPECT_EQ(got, hashes(run(decodedHashes(c.file)).out));
        EXPECT_NE(run("OXM info --json in.oxm").out.find("\"audio\": {"), std::string::npos);
    }
}

// A 480-line clip is top field first, a 486-line clip bottom field first.
// Input of the other order moves one line, so the field shown first in the
// input is field 1 of the clip: its rows carry that field's content.
TEST_F(ContainerTest, FieldsOfTheOtherOrderKeepTheirTime) {
    const struct {
        const char* size;
        const char* inputOrder;  // setfield's name
        int field1Row;           // the row of a frame where field 1 of the clip starts
    } cases[] = {{"720x480", "bff", 0}, {"720x486", "tff", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The first field in time is light (200), the other dark (50).
        const std::string firstOdd = std::string(c.inputOrder) == "bff" ? "200" : "50";
        const std::string firstEven = std::string(c.inputOrder) == "bff" ? "50" : "200";
        ASSERT_EQ(run(std::string(kFfmpeg) + "-f lavfi -i color=gray:size=" + c.size +
                      ":rate=30000/1001 -vf format=yuv422p,geq=lum='if(mod(Y\\,2)\\," + firstOdd + "\\," + firstEven +
                      ")':cb=128:cr=128,setfield=" + c.inputOrder + " -frames:v 2 -c:v ffv1 fields.mkv")
                      .status,
                  0);
        const Outcome imported = run("OXM import fields.mkv -o f.oxm -y");
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_NE(imported.err.find("moved one line"), std::string::npos) << imported.err;
        ASSERT_EQ(run("OXM export f.oxm -o f.y4m -y --quiet").status, 0);
        const uint32_t lines = c.size == std::string("720x480") ? 480 : 486;
        const std::string luma = lumaOf("f.y4m", lines);
        for (uint32_t row = 2; row + 2 < lines; ++row) {
            const bool field1 = static_cast<int>(row % 2) == c.field1Row;
            ASSERT_EQ(static_cast<uint8_t>(luma[size_t{row} * 720 + 360]), field1 ? 200 : 50) << "row " << row;
        }
    }
}

TEST_F(ToolTest, AlphaBecomesTheKeyExactly) {
    const struct {
        const char* make;  // ffmpeg output options and file
        const char* input;
    } cases[] = {
        {"-c:v qtrle a.mov", "a.mov"},
        {"-c:v ffv1 -pix_fmt yuva422p a.mkv", "a.mkv"},
        {"-f image2 a%02d.png", "a%02d.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        ASSERT_EQ(run(std::string(kFfmpeg) +
                      "-f lavfi -i testsrc2=size=720x576:rate=25 -vf \"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':"
                      "b='b(X,Y)':a='mod(X+3*Y+7*N\\,256)'\" -frames:v 3 " + c.make)
                      .status,
                  0);
        const Outcome imported = run(std::string("OXM import ") + c.input + " --key-from-alpha -o k.oxm -y");
        ASSERT_EQ(imported.status, 0) << imported.err;
        ASSERT_EQ(run("OXM export k.oxm --key k.y4m -y --quiet").status, 0);
        const std::vector<std::string> key = hashes(run(decodedHashes("k.y4m", "-pix_fmt gray")).out);
        EXPECT_EQ(key.size(), 3u);
        EXPECT_EQ(key, hashes(run(decodedHashes(c.input, "-vf alphaextract -pix_fmt gray")).out));
    }
    // Pictures without alpha give no key.
    ASSERT_EQ(run(std::string(kFfmpeg) + "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 1 -c:v ffv1 "
                                         "-pix_fmt yuv422p plain.mkv")
                  .status,
              0);
    const Outcome r = run("OXM import plain.mkv --key-from-alpha -o x.oxm");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("have no alpha"), std::string::npos) << r.err;
}

TEST_F(ToolTest, ExportsReadBackAsFlagged) {
    const struct {
        const char* file;
        uint32_t fieldLines;
        const char* video;  // ffprobe's compact line of the video stream
        bool exact;         // uncompressed: decodes to the clip's frames
    } cases[] = {
        {"out.mov", 243,
         "codec_name=rawvideo|sample_aspect_ratio=10:11|pix_fmt=uyvy422|color_range=unknown|color_space=smpte170m|"
         "field_order=bb",
         true},
        {"out.mkv", 288,
         "codec_name=rawvideo|sample_aspect_ratio=12:11|pix_fmt=uyvy422|color_range=tv|color_space=bt470bg|"
         "field_order=tt",
         true},
        {"out.avi", 240, "codec_name=rawvideo|sample_aspect_ratio=10:11|pix_fmt=uyvy422", true},
        {"out.nut", 288, "codec_name=rawvideo|sample_aspect_ratio=12:11|pix_fmt=uyvy422", true},
        // Containers without uncompressed video: their own codec.
        {"out.mxf", 288, "codec_name=mpeg2video|", false},
        {"out.mp4", 240,
         "codec_name=h264|sample_aspect_ratio=10:11|pix_fmt=yuv422p|color_range=tv|color_space=smpte170m|"
         "field_order=tt",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeClip("c.oxm", c.fieldLines, 5);
        const Outcome exported = run(std::string("OXM export c.oxm -o ") + c.file + " -y");
        ASSERT_EQ(exported.status, 0) << exported.err;
        EXPECT_NE(run(probeCommand(c.file, "v:0")).out.find(c.video), std::string::npos)
            << run(probeCommand(c.file, "v:0")).out;
        const std::string sound = run(probeCommand(c.file, "a:0")).out;
        EXPECT_NE(sound.find("sample_rate=48000|channels=2"), std::string::npos) << sound;
        if (c.exact) {
            EXPECT_NE(sound.find("codec_name=pcm_s32le"), std::string::npos) << sound;
            const std::vector<std::string> frames = hashes(run(decodedHashes(c.file)).out);
            EXPECT_EQ(frames.size(), 5u);
            EXPECT_EQ(frames, hashes(run("OXM check --md5 --quiet c.oxm").out));
            // The samples are the clip's, bit for bit.
            ASSERT_EQ(run("OXM export c.oxm --audio c.wav -y --quiet").status, 0);
            EXPECT_EQ(run(std::string(kFfmpeg) + "-i " + c.file + " -map 0:a -f s32le -").out,
                      run(std::string(kFfmpeg) + "-i c.wav -f s32le -").out);
        }
    }
}

TEST_F(ToolTest, KeysExportAsAlphaOrAsASecondStream) {
    writeClip("k.oxm", 288, 3, true);
    ASSERT_EQ(run("OXM export k.oxm --key k.y4m -y --quiet").status, 0);
    const std::vector<std::string> key = hashes(run(decodedHashes("k.y4m", "-pix_fmt gray")).out);
    ASSERT_EQ(key.size(), 3u);
    Outcome r = run("OXM export k.oxm -o alpha.mkv -c:v ffv1 --key alpha -y");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(run(probeCommand("alpha.mkv", "v:0")).out.find("pix_fmt=yuva422p"), std::string::npos);
    EXPECT_EQ(hashes(run(decodedHashes("alpha.mkv", "-vf alphaextract -pix_fmt gray")).out), key);
    r = run("OXM export k.oxm -o stream.nut --key stream -y");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(run(probeCommand("stream.nut", "v:1")).out.find("pix_fmt=gray"), std::string::npos);
    EXPECT_EQ(hashes(run(std::string(kFfmpeg) + "-i stream.nut -map 0:v:1 -f framemd5 -").out), key);
    // An encoder without alpha cannot carry the key as alpha.
    r = run("OXM export k.oxm -o x.mov -c:v mpeg2video --key alpha");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("keeps no alpha"), std::string::npos) << r.err;
    EXPECT_FALSE(std::ifstream(file("x.mov")).good());
}

TEST_F(ToolTest, AnyContainerGoesToStandardOutputAndUnknownOnesAreRefused) {
    writeClip("c.oxm", 288, 3);
    const Outcome piped = run("OXM export c.oxm -f nut -o - --quiet | ffprobe -v error -show_entries "
                              "stream=codec_name -of csv=p=0 -");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "rawvideo\npcm_s32le\n");
    // Through a pipe and back: the same pictures and samples, the sound read
    // beside the pictures from the one stream.
    const Outcome back = run("OXM export c.oxm -f nut -o - --quiet | OXM import - -o back.oxm --quiet");
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(hashes(run("OXM check --md5 --quiet back.oxm").out), hashes(run("OXM check --md5 --quiet c.oxm").out));
    ASSERT_EQ(run("OXM export c.oxm --audio c.wav --quiet && OXM export back.oxm --audio back.wav --quiet").status, 0);
    EXPECT_EQ(slurp(file("back.wav")), slurp(file("c.wav")));
    for (const char* command : {"OXM export c.oxm -o c.xyz", "OXM export c.oxm -f nosuchformat -o c.out"}) {
        const Outcome r = run(command);
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_NE(r.err.find("no container"), std::string::npos) << r.err;
        EXPECT_EQ(run("ls -A").out.find("c.xyz"), std::string::npos);
        EXPECT_EQ(run("ls -A").out.find("c.out"), std::string::npos);
        EXPECT_EQ(run("ls -A | grep -c '^\\.oxm-'").out, "0\n");
    }
}

TEST_F(ContainerTest, PicturesOfAnotherSizeAreRefusedOrScaled) {
    ASSERT_EQ(run(std::string(kFfmpeg) + "-f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 2 -c:v ffv1 hd.mkv")
                  .status,
              0);
    Outcome r = run("OXM import hd.mkv -o x.oxm");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("its pictures are 1280x720, a clip of this rate holds 720x576"), std::string::npos) << r.err;
    EXPECT_FALSE(std::ifstream(file("x.oxm")).good());
    r = run("OXM import hd.mkv --scale -o x.oxm");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(run("OXM export x.oxm -o x.y4m --quiet").status, 0);
    // 16:9 in a 4:3 frame: black bars above and below, picture between.
    const std::string luma = lumaOf("x.y4m", 576);
    EXPECT_EQ(static_cast<uint8_t>(luma[360]), 16);
    EXPECT_EQ(static_cast<uint8_t>(luma[575 * 720 + 360]), 16);
    EXPECT_NE(luma.substr(288 * 720, 720), std::string(720, '\x10'));
}

}  // namespace
