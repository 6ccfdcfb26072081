// A small JSON writer: objects, arrays, strings escaped so that any JSON
// reader takes them (bytes that are not UTF-8 become \u00XX).
#ifndef OXM_TOOL_JSON_WRITER_H
#define OXM_TOOL_JSON_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace oxmtool {

std::string jsonString(const std::string& text);

class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(const std::string& name);
    void string(const std::string& text);
    void number(uint64_t value);
    void number(double value);
    void boolean(bool value);
    void null();
    const std::string& text() const { return out; }

private:
    void beforeValue();
    void open(char bracket);
    void close(char bracket);
    void newline();
    std::string out;
    std::vector<bool> hasItems;  // one entry per open object or array
    bool afterKey = false;
};

}  // namespace oxmtool

#endif
