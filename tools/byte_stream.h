// Files the tool reads and writes as plain byte streams ("-" is standard
// input or output). Every failure throws a ToolError naming the file and the
// system's reason.
#ifndef OXM_TOOL_BYTE_STREAM_H
#define OXM_TOOL_BYTE_STREAM_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace oxmtool {

class InputStream {
public:
    explicit InputStream(const std::string& path);
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    const std::string& name() const { return shownName; }
    // Reads up to `bytes`; fewer only at the end of the stream.
    size_t read(void* data, size_t bytes);
    // The next `bytes` bytes (fewer at the end) without taking them: the
    // following reads return them again. Works on pipes too.
    std::string peek(size_t bytes);
    // Reads a line without its newline; false at the end of the stream.
    // Throws when the line is longer than `limit`.
    bool readLine(std::string* line, size_t limit);
    // Size of a regular file, or 0 for a pipe or a terminal.
    uint64_t sizeIfKnown() const { return knownSize; }
    // Bytes taken so far by read and readLine.
    uint64_t position() const { return taken; }

private:
    size_t readFile(void* data, size_t bytes);
    std::FILE* file;
    bool owned;
    std::string shownName;
    uint64_t knownSize;
    uint64_t taken = 0;
    std::string pending;  // peeked bytes, handed out before the file's
};

// Writes to a path (see OutputFile for which path) or to standard output.
class OutputStream {
public:
    // `path` is where the bytes go; `shown` the name messages use.
    OutputStream(const std::string& path, const std::string& shown);
    ~OutputStream();  // closes without reporting; call close() to learn of errors
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    const std::string& name() const { return shownName; }
    void write(const void* data, size_t bytes);
    void close();

private:
    std::FILE* file;
    bool owned;
    std::string shownName;
};

// Flushes standard output and asks whether every write to it arrived;
// throws ToolError (exit 1) with the system's reason when one did not.
void finishStandardOutput();

}  // namespace oxmtool

#endif
