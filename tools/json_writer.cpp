/*
 * Writes indented JSON into a string. jsonString escapes one string, and JsonWriter keeps one flag
 * per open object or array saying whether it has items yet, which decides commas, line breaks and
 * two-space indents. A key makes the next value follow it on the same line. Each begin must be
 * paired with its end.
 */
#include "json_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace oxmtool {

namespace {

// Length of the valid UTF-8 sequence at `at`, or 0.
size_t utf8Length(const std::string& s, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(at);
    size_t n;
    uint32_t min;
    // Lead bytes C0, C1 and F5 and above are refused outright; min catches the remaining overlong
    // forms, such as E0 80 80, which decodes to 0 < 0x800.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (at + n > s.size()) return 0;
    // The lead byte keeps 7 - n payload bits, masked by 0x1F, 0x0F or 0x07. E2 82 AC builds 0x02,
    // then 0x82, then 0x20AC, a valid 3-byte sequence.
    uint32_t code = c & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char escape[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (c >= 0x80) {
            const size_t n = utf8Length(text, i);
            if (n > 0) {
                out.append(text, i, n);
                i += n;
                continue;
            }
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}

void JsonWriter::newline() {
    out += '\n';
    out.append(hasItems.size() * 2, ' ');
}

void JsonWriter::beforeValue() {
    // After a key, the value stays on the key's line; otherwise every item but the first gets a
    // comma, and each item starts on a new line indented by the depth.
    if (afterKey) {
        afterKey = false;
        return;
    }
    if (!hasItems.empty()) {
        if (hasItems.back()) out += ',';
        hasItems.back() = true;
        newline();
    }
}

void JsonWriter::open(char bracket) {
    beforeValue();
    out += bracket;
    hasItems.push_back(false);
}

void JsonWriter::close(char bracket) {
    // The flag is popped before the newline so the closing bracket sits one level left of the
    // items; an empty container prints as {} or [].
    const bool items = hasItems.back();
    hasItems.pop_back();
    if (items) newline();
    out += bracket;
    if (hasItems.empty()) out += '\n';
}

void JsonWriter::beginObject() { open('{'); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('['); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(const std::string& name) {
    beforeValue();
    out += jsonString(name) + ": ";
    afterKey = true;
}

void JsonWriter::string(const std::string& text) {
    beforeValue();
    out += jsonString(text);
}

void JsonWriter::number(uint64_t value) {
    beforeValue();
    out += std::to_string(value);
}

void JsonWriter::number(double value) {
    beforeValue();
    // JSON has no NaN or infinity, so these are written as null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The shortest form that reads back as the same double.
    char text[32];
    // 15 significant digits are tried first and 17 always read back exactly, so 0.1 stops at 15 as
    // "0.1".
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    out += text;
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    out += value ? "true" : "false";
}

void JsonWriter::null() {
    beforeValue();
    out += "null";
}

}  // namespace oxmtool
