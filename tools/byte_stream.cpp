/*
 * InputStream and OutputStream wrap stdio streams over a path, or over standard input or output
 * for "-", with 1 MiB full buffering. Read first hands out bytes that peek stashed in pending,
 * then reads the file, and counts only bytes handed out. readLine is built on read one byte at a
 * time. OutputStream::close and finishStandardOutput are where write failures surface, because the
 * destructor stays silent. Every failure becomes a ToolError carrying the system's reason.
 */
#include "byte_stream.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tool_error.h"

namespace oxmtool {

namespace {

// This is the 1 MiB buffer size given to setvbuf for both streams.
constexpr size_t kStreamBuffer = 1 << 20;

}  // namespace

// Standard input is not owned, so it is never closed here. fstat rejects folders and records a
// regular file's size. Pipes, terminals and failed fstat calls leave the size at 0.
InputStream::InputStream(const std::string& path)
    : file(nullptr), owned(path != "-"), shownName(path == "-" ? "standard input" : path), knownSize(0) {
    file = owned ? std::fopen(path.c_str(), "rb") : stdin;
    if (file == nullptr) throw ToolError(path + ": cannot open: " + systemReason(), kExitUsage);
    struct stat st;
    if (::fstat(fileno(file), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            // A constructor that throws gets no destructor call, so the file must be closed here.
            if (owned) std::fclose(file);
            throw ToolError(path + ": is a folder, not a file", kExitUsage);
        }
        if (S_ISREG(st.st_mode)) knownSize = static_cast<uint64_t>(st.st_size);
    }
    std::setvbuf(file, nullptr, _IOFBF, kStreamBuffer);
}

InputStream::~InputStream() {
    if (owned && file != nullptr) std::fclose(file);
}

// A short count without ferror means end of stream and is returned as is. Only a stream error
// throws.
size_t InputStream::readFile(void* data, size_t bytes) {
    const size_t got = std::fread(data, 1, bytes, file);
    if (got < bytes && std::ferror(file)) throw ToolError(shownName + ": read failed: " + systemReason());
    return got;
}

size_t InputStream::read(void* data, size_t bytes) {
    // An empty request may come with no buffer at all (an empty vector's).
    if (bytes == 0) return 0;
    size_t got = 0;
    // Peeked bytes come out first, in order. For example, after peek(4) saw "ABCD", read(6)
    // returns ABCD plus the next 2 bytes of the file.
    if (!pending.empty()) {
        got = bytes < pending.size() ? bytes : pending.size();
        std::memcpy(data, pending.data(), got);
        pending.erase(0, got);
    }
    if (got < bytes) got += readFile(static_cast<char*>(data) + got, bytes - got);
    // Only bytes handed to the caller count, so peeking never moves position().
    taken += got;
    return got;
}

// Pending grows to the request, then shrinks to what the file gave. With 2 bytes pending, peek(8)
// and a file giving only 3 leave 5 pending and return those 5.
std::string InputStream::peek(size_t bytes) {
    if (pending.size() < bytes) {
        const size_t had = pending.size();
        pending.resize(bytes);
        pending.resize(had + readFile(&pending[had], bytes - had));
    }
    return pending.substr(0, bytes);
}

bool InputStream::readLine(std::string* line, size_t limit) {
    line->clear();
    for (;;) {
        char c;
        // At end of stream, a last line without a newline still counts. Only an empty remainder
        // returns false.
        if (read(&c, 1) == 0) return !line->empty();
        if (c == '\n') return true;
        // The check comes before the push, so a line of exactly limit bytes passes. Byte limit + 1
        // throws.
        if (line->size() >= limit) {
            throw ToolError(shownName + ": a header line longer than " + std::to_string(limit) + " bytes");
        }
        line->push_back(c);
    }
}

OutputStream::OutputStream(const std::string& path, const std::string& shown)
    : file(nullptr), owned(path != "-"), shownName(path == "-" ? "standard output" : shown) {
    file = owned ? std::fopen(path.c_str(), "wb") : stdout;
    // Messages use the shown name, not the path written to.
    if (file == nullptr) throw ToolError(shown + ": cannot create: " + systemReason(), kExitUsage);
    std::setvbuf(file, nullptr, _IOFBF, kStreamBuffer);
}

OutputStream::~OutputStream() {
    if (owned && file != nullptr) std::fclose(file);
}

void OutputStream::write(const void* data, size_t bytes) {
    if (std::fwrite(data, 1, bytes, file) != bytes) throw ToolError(shownName + ": write failed: " + systemReason());
}

// file is cleared before closing, so a second close or the destructor does nothing even after this
// call throws. Standard output is flushed, not closed, and ferror also catches earlier buffered
// writes that failed.
void OutputStream::close() {
    std::FILE* closing = file;
    if (closing == nullptr) return;  // closed before
    file = nullptr;
    const bool ok = owned ? std::fclose(closing) == 0 : std::fflush(closing) == 0 && !std::ferror(closing);
    if (!ok) throw ToolError(shownName + ": write failed: " + systemReason());
}

void finishStandardOutput() {
    // errno is cleared first, so a failure that sets no errno is reported as an earlier refused
    // write. After the fclose, stdout cannot be used again.
    errno = 0;
    const bool failedBefore = std::ferror(stdout) != 0;
    if (std::fflush(stdout) != 0 || failedBefore) {
        throw ToolError(std::string("standard output: write failed: ") +
                        (errno != 0 ? systemReason() : std::string("an earlier write was refused")));
    }
    if (std::fclose(stdout) != 0) throw ToolError("standard output: close failed: " + systemReason());
}

}  // namespace oxmtool
