#include "help_text.h"

#include <string>

#include "commands.h"

namespace oxmtool {

const std::vector<Command>& commandTable() {
    static const std::vector<Command> kCommands = {
        {"info", runInfo,
         "  oxm info FILE... [--json]\n"
         "      Streams, field geometry, rate (fields and frames per second), frames, duration,\n"
         "      samples, audio cadence, chunk and record sizes, file size, the bytes of a partial\n"
         "      record at the end and the state of the clip. --json prints one JSON array with\n"
         "      an object per FILE.\n"},
        {"check", runCheck,
         "  oxm check FILE... [--md5]\n"
         "      Reads every frame: is every record whole, does every audio chunk header agree\n"
         "      with the cadence (a header of 0 bytes is sound not yet laid, not damage), are\n"
         "      there trailing bytes. --md5 prints what ffmpeg -f framemd5 prints for the\n"
         "      export (frames woven as planar 4:2:2) and the findings on standard error.\n"
         "      Exit status 0: sound, 1: damaged, 2: usage or unreadable.\n"},
        {"export", runExport,
         "  oxm export FILE -o OUT.y4m [--audio OUT.wav] [--key KEY.y4m] [--frames A-B]\n"
         "             [--fields separate] [--s16] [--force] [-y|-n]\n"
         "      Video as YUV4MPEG2 4:2:2 (C422, XCOLORRANGE=LIMITED), fields woven into frames\n"
         "      in their raster places: 486-line frames have field 2 on top (Ib), 480 and 576\n"
         "      field 1 (It). --fields separate writes each field as its own picture at the\n"
         "      field rate. --key writes the key fields the same way as Cmono. --audio writes\n"
         "      the sound as WAV, 32-bit WAVE_FORMAT_EXTENSIBLE, or 16-bit with --s16.\n"
         "      --frames A-B keeps frames A to B (both included, counted from 0). A still\n"
         "      exports as a one-frame progressive clip. '-' writes to standard output.\n"
         "      A damaged clip is refused; --force exports what can be read (black, silence\n"
         "      for the rest) with a warning.\n"},
        {"import", runImport,
         "  oxm import IN.y4m [--audio IN.wav] [--key KEY.y4m] -o OUT.oxm [-y|-n]\n"
         "  oxm import IN.uyvy --size WxH --rate R [--audio IN.wav] [--key KEY.y4m] -o OUT.oxm\n"
         "      A new clip from YUV4MPEG2 4:2:2 (C422), or raw uyvy422 frames with --size and\n"
         "      --rate, and WAV sound (48000 Hz, 2 channels, 16, 24 or 32-bit integer). --key\n"
         "      adds key fields from a grey (Cmono) YUV4MPEG2 stream of the same size and rate.\n"
         "      The\n"
         "      input's content decides: a YUV4MPEG2 stream is read as one. 720x486 or 720x480\n"
         "      at 30000/1001 and 720x576 at 25 frames per second can be held. '-' reads\n"
         "      standard input:\n"
         "        ffmpeg -i in.mov -pix_fmt yuv422p -f yuv4mpegpipe - | oxm import - -o out.oxm\n"},
        {"demo", runDemo,
         "  oxm demo [DIR] [-y|-n]\n"
         "      Writes DIR/oxm-demo.oxm (525 lines, colour bars and a 1 kHz tone), reads it\n"
         "      back and checks it. A demo clip written before is replaced.\n"},
    };
    return kCommands;
}

const Command* findCommand(const std::string& name) {
    for (const Command& c : commandTable()) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

std::string helpText() {
    std::string text =
        "usage: oxm COMMAND [OPTIONS] ...\n"
        "\n"
        "Describe, check, export and import OxmLib2 clip files (and still images the library\n"
        "opens as one-frame clips), to and from YUV4MPEG2 video and WAV sound.\n"
        "\n"
        "commands:\n";
    for (const Command& c : commandTable()) text += c.summary;
    text +=
        "\n"
        "options of every command:\n"
        "  --quiet      no progress on standard error (a bar on a terminal, otherwise one line\n"
        "               per 10% of the work)\n"
        "  -y, --overwrite     replace an output file that exists (without it, it is refused)\n"
        "  -n, --no-overwrite  never replace one (the default, said explicitly)\n"
        "  --help       this text\n"
        "  --version    the version\n"
        "\n"
        "A file is written under a new name beside its target and put in place only when the\n"
        "command succeeds: a failed or interrupted command leaves every existing file as it\n"
        "was. Pipes, devices and standard output are written directly. Exit status: 0 done,\n"
        "1 failed or damaged, 2 usage or unreadable input, 130 interrupted (143: SIGTERM).\n";
    return text;
}

const char* versionText() { return "oxm (OxmLib2) " OXM_VERSION "\n"; }

}  // namespace oxmtool
