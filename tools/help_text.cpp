/*
 * Builds the --help and --version text and holds the command table that both dispatch and help
 * read. helpText walks the table: each command's usage lines, its summary wrapped under a
 * six-space indent, then the options in its own table except the three every command shares. Those
 * three are printed once at the end, together with help and version. Each option row puts the
 * option words in a 34-column field and wraps its help from there, within 92 columns.
 */
#include "help_text.h"

#include <string>

#include "commands.h"

namespace oxmtool {

namespace {

constexpr size_t kHelpWidth = 92;
constexpr size_t kOptionColumn = 34;

// Words of `text` in lines of at most kHelpWidth, each line after the first
// starting with `indent` spaces; `column` is where the first line begins.
std::string wrapped(const std::string& text, size_t column, size_t indent) {
    std::string out;
    size_t at = column;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        // Runs of spaces yield empty words, which are dropped, so extra spacing in the source text
        // never reaches the output.
        if (word.empty()) continue;
        // The test counts the space before the word, so a word that would end past column 92
        // starts a new line at the indent; at > indent keeps a word already at the start of a line
        // from being pushed onto yet another empty line. Example: at 85, a 10-letter word needs 96
        // > 92, so it wraps.
        if (at > indent && at + 1 + word.size() > kHelpWidth) {
            out += "\n" + std::string(indent, ' ');
            at = indent;
        } else if (at > column || (at == column && !out.empty())) {
            out += ' ';
            ++at;
        }
        out += word;
        at += word.size();
    }
    // The result always ends in a newline, so empty help text still yields one line.
    return out + "\n";
}

// "-o, --output OUT" (names with a stream specifier, such as "c:v", are
// written with one dash, as FFmpeg writes them).
std::string optionWords(const OptionDef& o) {
    std::string words;
    if (o.shortName != 0) words += std::string("-") + o.shortName + ", ";
    // Example: {"output", 'o', true, "OUT"} gives "-o, --output OUT"; a name with a colon such as
    // "c:v" gets a single dash.
    words += std::string(std::string(o.name).find(':') != std::string::npos ? "-" : "--") + o.name;
    // A value option with no valueName shows VALUE.
    if (o.takesValue) words += std::string(" ") + (o.valueName != nullptr ? o.valueName : "VALUE");
    return words;
}

std::string optionLines(const std::vector<OptionDef>& options, size_t indent) {
    std::string text;
    for (const OptionDef& o : options) {
        std::string head = std::string(indent, ' ') + optionWords(o);
        // Option words too long to leave two spaces before column 34 go on a line of their own,
        // and the help starts on the next line at column 34; shorter ones are padded out to it.
        // Example: indent 6 plus "-o, --output OUT" is 22 characters, padded to 34.
        if (head.size() + 2 > kOptionColumn) {
            text += head + "\n";
            head = std::string(kOptionColumn, ' ');
        } else {
            head.resize(kOptionColumn, ' ');
        }
        text += head + wrapped(o.help != nullptr ? o.help : "", kOptionColumn, kOptionColumn);
    }
    return text;
}

// These three are listed once under the options of every command rather than under each command.
bool isShared(const OptionDef& o) {
    const std::string name = o.name;
    return name == "quiet" || name == "overwrite" || name == "no-overwrite";
}

}  // namespace

const std::vector<Command>& commandTable() {
    // Built once on first call; findCommand hands out pointers into this vector, which stay valid
    // for the rest of the program.
    static const std::vector<Command> kCommands = {
        {"info", runInfo, infoOptions, "  oxm info FILE... [--json]\n",
         "Streams, field geometry, rate (fields and frames per second), frames, duration, samples, audio cadence, "
         "chunk and record sizes, file size, the bytes of a partial record at the end and the state of the clip."},
        {"check", runCheck, checkOptions, "  oxm check FILE... [--md5]\n",
         "Reads every frame: is every record whole, does every audio chunk header agree with the cadence (a header "
         "of 0 bytes is sound not yet laid, not damage), are there trailing bytes. Exit status 0: sound, 1: "
         "damaged, 2: usage or unreadable."},
        {"export", runExport, exportOptions,
         "  oxm export FILE -o OUT.y4m [--audio OUT.wav] [--key KEY.y4m] [--frames A-B] [--fields separate]\n"
         "  oxm export FILE -o OUT.mov|.mkv|.mxf|.avi|.nut|.mp4 [-c:v NAME] [-c:a NAME] [--key alpha|stream]\n"
         "  oxm export FILE -f FORMAT -o -\n",
         "Video as YUV4MPEG2 4:2:2 (C422, XCOLORRANGE=LIMITED), fields woven into frames in their raster places: "
         "486-line frames have field 2 on top (Ib), 480 and 576 field 1 (It); sound as WAV. Any other extension "
         "names a container written through FFmpeg's libraries: uncompressed UYVY and PCM where the container "
         "carries them, else its own default codecs, with field order, pixel aspect, BT.601 colour and limited "
         "range flagged. An extension no container claims is refused. A still exports as a one-frame progressive "
         "clip. A damaged clip is refused; --force exports what can be read (black, silence for the rest)."},
        {"import", runImport, importOptions,
         "  oxm import IN -o OUT.oxm [--audio FILE] [--key FILE | --key-from-alpha] [--scale]\n"
         "  oxm import IN.uyvy --size WxH --rate R -o OUT.oxm\n",
         "A new clip from any file or stream FFmpeg's libraries read, told by its content (YUV4MPEG2 and WAV "
         "through the tool's own readers); '-' reads standard input. 720x486 or 720x480 at 30000/1001 and "
         "720x576 at 25 frames per second can be held. Input of the other field order is moved by one line, "
         "progressive input is laid as two fields, sound is resampled to 48000 Hz stereo; a note says each."},
        {"demo", runDemo, demoOptions, "  oxm demo [DIR] [-y|-n]\n",
         "Writes DIR/oxm-demo.oxm (525 lines, colour bars and a 1 kHz tone), reads it back and checks it. A demo "
         "clip written before is replaced."},
    };
    return kCommands;
}

const Command* findCommand(const std::string& name) {
    for (const Command& c : commandTable()) {
        // Linear search by exact name; an unknown name gives null.
        if (name == c.name) return &c;
    }
    return nullptr;
}

std::string helpText() {
    std::string text =
        "usage: oxm COMMAND [OPTIONS] ...\n"
        "\n"
        "Describe, check, export and import OxmLib2 clip files (and still images the library\n"
        "opens as one-frame clips), to and from YUV4MPEG2, WAV and the containers of FFmpeg.\n"
        "\n"
        "commands:\n";
    for (const Command& c : commandTable()) {
        text += c.usage;
        text += "      " + wrapped(c.summary, 6, 6);
        std::vector<OptionDef> own;
        for (const OptionDef& o : c.options()) {
            if (!isShared(o)) own.push_back(o);
        }
        text += optionLines(own, 6);
    }
    // help and version are added here as rows so that they are laid out like every other option.
    std::vector<OptionDef> shared = {quietOption(), overwriteOption(), noOverwriteOption(),
                                     {"help", 'h', false, nullptr, "this text"},
                                     {"version", 0, false, nullptr, "the version"}};
    text += "\noptions of every command:\n" + optionLines(shared, 2);
    text += "\n" + wrapped("A file is written under a new name beside its target and put in place, with the file "
                           "and its folder synced, only when the command succeeds: a failed or interrupted command "
                           "leaves every existing file as it was. Pipes, devices and standard output (also named "
                           "/dev/stdout, /dev/fd/1 or /proc/self/fd/1) are written directly. Exit status: 0 done, "
                           "1 failed or damaged, 2 usage or unreadable input, 130 interrupted (143: SIGTERM).",
                           0, 0);
    return text;
}

const char* versionText() { return "oxm (OxmLib2) " OXM_VERSION "\n"; }

}  // namespace oxmtool
