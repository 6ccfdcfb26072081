#include "byte_stream.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "tool_error.h"

namespace oxmtool {

namespace {

constexpr size_t kStreamBuffer = 1 << 20;

}  // namespace

InputStream::InputStream(const std::string& path)
    : file(nullptr), owned(path != "-"), shownName(path == "-" ? "standard input" : path), knownSize(0) {
    file = owned ? std::fopen(path.c_str(), "rb") : stdin;
    if (file == nullptr) throw ToolError(path + ": cannot open: " + systemReason(), kExitUsage);
    struct stat st;
    if (::fstat(fileno(file), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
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

size_t InputStream::read(void* data, size_t bytes) {
    const size_t got = std::fread(data, 1, bytes, file);
    if (got < bytes && std::ferror(file)) throw ToolError(shownName + ": read failed: " + systemReason());
    return got;
}

bool InputStream::readLine(std::string* line, size_t limit) {
    line->clear();
    for (;;) {
        const int c = std::fgetc(file);
        if (c == EOF) {
            if (std::ferror(file)) throw ToolError(shownName + ": read failed: " + systemReason());
            return !line->empty();
        }
        if (c == '\n') return true;
        if (line->size() >= limit) throw ToolError(shownName + ": a header line longer than " +
                                                   std::to_string(limit) + " bytes");
        line->push_back(static_cast<char>(c));
    }
}

OutputStream::OutputStream(const std::string& path)
    : file(nullptr), owned(path != "-"), shownName(path == "-" ? "standard output" : path) {
    file = owned ? std::fopen(path.c_str(), "wb") : stdout;
    if (file == nullptr) throw ToolError(path + ": cannot create: " + systemReason(), kExitUsage);
    std::setvbuf(file, nullptr, _IOFBF, kStreamBuffer);
}

OutputStream::~OutputStream() {
    if (owned && file != nullptr) std::fclose(file);
}

void OutputStream::write(const void* data, size_t bytes) {
    if (std::fwrite(data, 1, bytes, file) != bytes) throw ToolError(shownName + ": write failed: " + systemReason());
}

void OutputStream::close() {
    std::FILE* closing = file;
    if (closing == nullptr) return;  // closed before
    file = nullptr;
    const bool ok = owned ? std::fclose(closing) == 0 : std::fflush(closing) == 0;
    if (!ok) throw ToolError(shownName + ": write failed: " + systemReason());
}

RemoveUnlessKept::~RemoveUnlessKept() {
    if (!kept && path != "-") ::unlink(path.c_str());
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (a == "-" || b == "-" || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void refuseOverwriting(const std::string& output, const std::string& input) {
    if (sameFile(output, input)) throw UsageError(output + " is also the input " + input + "; it would be overwritten");
}

uint64_t fileSize(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) throw ToolError(path + ": " + systemReason(), kExitUsage);
    if (S_ISDIR(st.st_mode)) throw ToolError(path + ": is a folder, not a file", kExitUsage);
    return static_cast<uint64_t>(st.st_size);
}

}  // namespace oxmtool
