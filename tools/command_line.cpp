/*
 * Turns a command's words into a CommandLine of flags, valued options and positional words,
 * checked against the option list the command supplies. It also parses the text forms of frame
 * ranges, picture sizes, rates and unsigned numbers. Long options match by name with an optional
 * =value, short ones by a single letter. Each bad word ends in a UsageError that quotes what was
 * given.
 */
#include "command_line.h"

#include <cstdlib>

#include "tool_error.h"

namespace oxmtool {

// Gives fallback when the option was not given.
std::string CommandLine::value(const std::string& name, const std::string& fallback) const {
    const auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
}

OptionDef quietOption() {
    return {"quiet", 0, false, nullptr, "no progress on standard error (shown only when it is a terminal)"};
}
OptionDef overwriteOption() {
    return {"overwrite", 'y', false, nullptr, "replace an output file that exists (without it, it is refused)"};
}
OptionDef noOverwriteOption() {
    return {"no-overwrite", 'n', false, nullptr, "never replace one (the default, said explicitly)"};
}

namespace {

const OptionDef* findLong(const std::vector<OptionDef>& options, const std::string& name) {
    for (const OptionDef& s : options) {
        if (name == s.name) return &s;
    }
    return nullptr;
}

// An option whose shortName is 0 has no short form and is never matched here.
const OptionDef* findShort(const std::vector<OptionDef>& options, char name) {
    for (const OptionDef& s : options) {
        if (s.shortName != 0 && s.shortName == name) return &s;
    }
    return nullptr;
}

// "29.97", "29.97003", "59.94", "25.0": within 1/10000 of 30000/1001 or
// 60000/1001 it is that; otherwise the decimal exactly, as N/10^k.
bool parseDecimalRate(const std::string& text, uint32_t* numerator, uint32_t* denominator) {
    // Needs a dot with digits on both sides, at most six digits after it and a whole part of at
    // most 1000. For "29.97": n = 2997 and scale = 100, and 29.97 lies within one part in 10000 of
    // 30000/1001, so the result is 30000/1001. "25.0" gives 250/10, left unreduced.
    const size_t dot = text.find('.');
    uint32_t whole = 0, fraction = 0;
    const std::string digits = text.substr(dot + 1);
    if (dot == std::string::npos || dot == 0 || digits.empty() || digits.size() > 6 ||
        !parseUnsigned(text.substr(0, dot), &whole) || !parseUnsigned(digits, &fraction) || whole > 1000) {
        return false;
    }
    uint32_t scale = 1;
    for (size_t i = 0; i < digits.size(); ++i) scale *= 10;
    const uint64_t n = uint64_t{whole} * scale + fraction;
    if (n == 0) return false;
    const double rate = double(n) / scale;
    for (uint32_t ntsc : {30000u, 60000u}) {
        const double standard = ntsc / 1001.0;
        if (rate > standard * (1 - 1e-4) && rate < standard * (1 + 1e-4)) {
            *numerator = ntsc;
            *denominator = 1001;
            return true;
        }
    }
    *numerator = static_cast<uint32_t>(n);
    *denominator = scale;
    return true;
}

}  // namespace

// Reads words left to right. A lone "-", an empty word, any word not starting with "-" and every
// word after "--" are positional. A valued option takes its value after "=" or else from the next
// word.
CommandLine parseCommandLine(const std::vector<std::string>& args, const std::vector<OptionDef>& options) {
    CommandLine line;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
            line.positional.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionDef* option = nullptr;
        std::string shown = word;
        std::string inlineValue;
        bool hasInlineValue = false;
        if (word.compare(0, 2, "--") == 0) {
            std::string name = word.substr(2);
            const size_t eq = name.find('=');
            if (eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                hasInlineValue = true;
                name = name.substr(0, eq);
                shown = "--" + name;
            }
            option = findLong(options, name);
        } else if (word.size() == 2) {
            option = findShort(options, word[1]);
        } else if (word.find(':') != std::string::npos) {
            // FFmpeg's spelling of per-stream options: "-c:v NAME".
            option = findLong(options, word.substr(1));
        }
        if (option == nullptr) throw UsageError("unknown option " + shown);
        if (line.has(option->name)) throw UsageError("option " + shown + " given twice");
        if (!option->takesValue) {
            if (hasInlineValue) throw UsageError("option " + shown + " takes no value");
            line.flags.insert(option->name);
            continue;
        }
        if (!hasInlineValue) {
            if (i + 1 >= args.size()) throw UsageError("option " + shown + " needs a value");
            // The next word becomes the value even if it starts with "-", and it is not read again
            // as a word of its own.
            inlineValue = args[++i];
        }
        line.values[option->name] = inlineValue;
    }
    return line;
}

// Ten digits at most keeps the 64-bit sum from overflowing before the UINT32_MAX test. Signs,
// spaces and the empty string are refused; leading zeros are accepted.
bool parseUnsigned(const std::string& text, uint32_t* out) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// Both ends are inclusive and counted from 0: "3-7" gives 3 and 7, and "12" gives 12 and 12. A
// missing end, as in "-5" or "3-", fails parseUnsigned.
FrameRange parseFrameRange(const std::string& text) {
    FrameRange range;
    const size_t dash = text.find('-');
    const std::string first = dash == std::string::npos ? text : text.substr(0, dash);
    const std::string last = dash == std::string::npos ? text : text.substr(dash + 1);
    if (!parseUnsigned(first, &range.first) || !parseUnsigned(last, &range.last)) {
        throw UsageError("--frames wants A-B or A (frame numbers from 0), not '" + text + "'");
    }
    if (range.last < range.first) throw UsageError("--frames " + text + ": the last frame comes before the first");
    return range;
}

// Splits at the first 'x', so "720x486" gives 720 and 486. A zero on either side is refused.
void parseSize(const std::string& text, uint32_t* width, uint32_t* height) {
    const size_t x = text.find('x');
    if (x == std::string::npos || !parseUnsigned(text.substr(0, x), width) ||
        !parseUnsigned(text.substr(x + 1), height) || *width == 0 || *height == 0) {
        throw UsageError("--size wants WIDTHxHEIGHT, such as 720x486, not '" + text + "'");
    }
}

// Accepts "N/D" or "N:D", a whole number N meaning N/1, or a decimal through parseDecimalRate.
// Text with a slash or colon that fails to parse is refused without trying the decimal form.
void parseRate(const std::string& text, uint32_t* numerator, uint32_t* denominator) {
    const size_t slash = text.find_first_of("/:");
    if (slash != std::string::npos) {
        if (parseUnsigned(text.substr(0, slash), numerator) && parseUnsigned(text.substr(slash + 1), denominator) &&
            *numerator != 0 && *denominator != 0) {
            return;
        }
    } else if (parseUnsigned(text, numerator) && *numerator != 0) {
        *denominator = 1;
        return;
    } else if (parseDecimalRate(text, numerator, denominator)) {
        return;
    }
    throw UsageError("--rate wants frames per second as N/D or N, such as 30000/1001 or 25, not '" + text + "'");
}

}  // namespace oxmtool
