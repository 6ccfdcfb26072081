#include "help_text.h"

namespace oxmtool {

const char* helpText() {
    return "usage: oxm COMMAND [OPTIONS] ...\n"
           "\n"
           "Describe, check, export and import OxmLib2 clip files (and still images the library\n"
           "opens as one-frame clips), to and from YUV4MPEG2 video and WAV sound.\n"
           "\n"
           "commands:\n"
           "  oxm info FILE... [--json]\n"
           "      Streams, field geometry, rate (fields and frames per second), frames, samples,\n"
           "      audio cadence, chunk and record sizes, file size and the bytes of a partial\n"
           "      record at the end. --json prints one JSON array with an object per FILE.\n"
           "  oxm check FILE... [--md5]\n"
           "      Reads every frame: is every record whole, does every audio chunk header agree\n"
           "      with the cadence and the chunk, are there trailing bytes. --md5 prints one MD5\n"
           "      per frame of the frame woven as planar 4:2:2 (the bytes FFmpeg's framemd5\n"
           "      hashes for yuv422p). Exit status 0: sound, 1: damaged, 2: usage or unreadable.\n"
           "  oxm export FILE -o OUT.y4m [--audio OUT.wav] [--key KEY.y4m] [--frames A-B]\n"
           "             [--fields separate] [--s16]\n"
           "      Video as YUV4MPEG2 4:2:2 (C422), fields woven into frames in their raster\n"
           "      places: 486-line frames have field 2 on top (Ib), 480 and 576 field 1 (It).\n"
           "      --fields separate writes each field as its own picture at the field rate.\n"
           "      --key writes the key fields the same way as Cmono. --audio writes the sound as\n"
           "      WAV, 32-bit WAVE_FORMAT_EXTENSIBLE, or 16-bit with --s16. --frames A-B keeps\n"
           "      frames A to B (both included, counted from 0). A still exports as a one-frame\n"
           "      progressive clip. '-' writes to standard output.\n"
           "  oxm import IN.y4m [--audio IN.wav] -o OUT.oxm\n"
           "  oxm import IN.uyvy --size WxH --rate R [--audio IN.wav] -o OUT.oxm\n"
           "      A new clip from YUV4MPEG2 4:2:2 (C422), or raw uyvy422 frames with --size and\n"
           "      --rate, and WAV sound (48000 Hz, 2 channels, 16, 24 or 32-bit integer).\n"
           "      720x486 or 720x480 at 30000/1001 and 720x576 at 25 frames per second can be\n"
           "      held. '-' reads standard input:\n"
           "        ffmpeg -i in.mov -pix_fmt yuv422p -f yuv4mpegpipe - | oxm import - -o out.oxm\n"
           "  oxm demo [DIR]\n"
           "      Writes DIR/oxm-demo.oxm (525 lines, colour bars and a 1 kHz tone), reads it\n"
           "      back and checks it.\n"
           "\n"
           "options of every command:\n"
           "  --quiet      no progress on standard error (a bar on a terminal, otherwise one line\n"
           "               per 10% of the work)\n"
           "  --help       this text\n"
           "  --version    the version\n";
}

const char* versionText() { return "oxm (OxmLib2) " OXM_VERSION "\n"; }

}  // namespace oxmtool
