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
    // Reads a line without its newline; false at the end of the stream.
    // Throws when the line is longer than `limit`.
    bool readLine(std::string* line, size_t limit);
    // Size of a regular file, or 0 for a pipe or a terminal.
    uint64_t sizeIfKnown() const { return knownSize; }

private:
    std::FILE* file;
    bool owned;
    std::string shownName;
    uint64_t knownSize;
};

class OutputStream {
public:
    explicit OutputStream(const std::string& path);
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

// Removes a file the command made, unless the command finished: a failed
// export or import leaves no half-made output behind.
class RemoveUnlessKept {
public:
    explicit RemoveUnlessKept(std::string path) : path(std::move(path)) {}
    ~RemoveUnlessKept();
    RemoveUnlessKept(const RemoveUnlessKept&) = delete;
    RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
    void keep() { kept = true; }

private:
    std::string path;
    bool kept = false;
};

// A file the command makes: removed again unless finish() closed it well.
class NewFile {
public:
    explicit NewFile(const std::string& path) : guard(path), stream(path) {}
    void write(const void* data, size_t bytes) { stream.write(data, bytes); }
    void finish() {
        stream.close();
        guard.keep();
    }

private:
    RemoveUnlessKept guard;  // declared first: removes the file after the stream closed it
    OutputStream stream;
};

// Both names lead to one existing file (the same device and inode).
bool sameFile(const std::string& a, const std::string& b);

// Throws a UsageError when writing `output` would overwrite the input
// `input`: a command never destroys what it reads.
void refuseOverwriting(const std::string& output, const std::string& input);

// Size of a file in bytes; throws a ToolError (exit 2) when it cannot be asked.
uint64_t fileSize(const std::string& path);

}  // namespace oxmtool

#endif
