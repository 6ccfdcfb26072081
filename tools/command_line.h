// Arguments of one command: positional words, options with a value and
// flags, checked against the options the command takes.
#ifndef OXM_TOOL_COMMAND_LINE_H
#define OXM_TOOL_COMMAND_LINE_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace oxmtool {

// One row of a command's option table: parsing and --help both read it, so
// an option cannot be taken without being explained, nor explained and refused.
struct OptionDef {
    const char* name;                 // long form without dashes, e.g. "output"
    char shortName;                   // e.g. 'o', or 0
    bool takesValue;
    const char* valueName = nullptr;  // what --help shows for the value, e.g. "OUT"
    const char* help = nullptr;       // one sentence or a few, wrapped by --help
};

// The options every writing command shares (-y, -n, --quiet), as rows.
OptionDef quietOption();
OptionDef overwriteOption();
OptionDef noOverwriteOption();

struct CommandLine {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    bool has(const std::string& name) const { return flags.count(name) != 0 || values.count(name) != 0; }
    // The option's value, or `fallback` when it was not given.
    std::string value(const std::string& name, const std::string& fallback = "") const;
};

// Parses `args` (the words after the command name). Options may come before,
// between or after positional words, as "--name value", "--name=value" or
// "-o value"; "--" ends the options; "-" alone is a positional word (standard
// input or output). Throws UsageError for an unknown option, a missing value,
// a value given to a flag, or an option given twice.
CommandLine parseCommandLine(const std::vector<std::string>& args, const std::vector<OptionDef>& options);

// "A-B" (inclusive, A <= B) or a single "A". Throws UsageError.
struct FrameRange {
    uint32_t first = 0;
    uint32_t last = 0;
};
FrameRange parseFrameRange(const std::string& text);

// "WxH". Throws UsageError.
void parseSize(const std::string& text, uint32_t* width, uint32_t* height);

// "N/D", "N:D" or a decimal such as "25" or "29.97" (decimals within 1/10000
// of 30000/1001 or 60000/1001, such as 29.97 and 29.97003, are taken as
// those). Throws UsageError.
void parseRate(const std::string& text, uint32_t* numerator, uint32_t* denominator);

// A whole unsigned decimal number that fits 32 bits, or false.
bool parseUnsigned(const std::string& text, uint32_t* out);

}  // namespace oxmtool

#endif
