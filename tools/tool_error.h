// How the tool fails: every error names the file and the reason, and carries
// the exit status that its kind of failure gives.
#ifndef OXM_TOOL_ERROR_H
#define OXM_TOOL_ERROR_H

#include <stdexcept>
#include <string>

namespace oxmtool {

constexpr int kExitSound = 0;
constexpr int kExitDamaged = 1;   // a command ran and found or made something wrong
constexpr int kExitUsage = 2;     // bad arguments, or an input that cannot be read at all

// A failure of a command. `what()` is the whole message without the "oxm: "
// prefix, usually "FILE: reason".
class ToolError : public std::runtime_error {
public:
    ToolError(const std::string& message, int exitCode = kExitDamaged)
        : std::runtime_error(message), status(exitCode) {}
    int exitCode() const { return status; }

private:
    int status;
};

// Bad arguments: one line, exit status 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// Thrown between frames once SIGINT or SIGTERM arrived: the command
// unwinds (the progress line ends, what it wrote goes) and the tool exits
// with 128 + the signal's number.
class Interrupted : public std::runtime_error {
public:
    Interrupted() : std::runtime_error("interrupted") {}
};
void throwIfInterrupted();

// `fallback`, with the library's own account of the call that just failed:
// its OxmLib_LastError() text and, where the system gave one, its code. The
// library records every failing call, so what it holds after a failure is
// that failure's.
std::string libraryReason(const std::string& fallback);

// OxmLib_LastError() now, as a string (never null).
std::string lastLibraryText();

// strerror of the current errno.
std::string systemReason();

}  // namespace oxmtool

#endif
