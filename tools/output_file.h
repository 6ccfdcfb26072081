// Where a command's output goes, so that a command never loses a file.
//
// An output that is a regular file (or a name not yet taken) is written to a
// new file in a private folder beside it and renamed over the target only
// by commit(): a command that fails or is interrupted leaves the target as
// it was. An existing regular file is replaced only with -y (FFmpeg's
// convention). Outputs that are not regular files (standard output "-", a
// pipe, a device) are written directly and never removed; nothing in them
// can be replaced, so they need no -y.
#ifndef OXM_TOOL_OUTPUT_FILE_H
#define OXM_TOOL_OUTPUT_FILE_H

#include <string>
#include <vector>

namespace oxmtool {

// -y, -n or neither: an existing regular output is replaced, or refused.
enum class Overwrite { Refuse, Replace };

class OutputFile {
public:
    // Decides where `path` is written. Throws ToolError (exit 2) for an
    // existing regular file without Overwrite::Replace, or a folder.
    OutputFile(const std::string& path, Overwrite overwrite);
    ~OutputFile();  // removes what was written unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& target() const { return path; }
    // The name to write to: the new file beside the target, or the target
    // itself when it is no regular file; "-" for standard output.
    const std::string& writePath() const { return writing; }
    // Puts the new file in place of the target. Throws ToolError.
    void commit();

private:
    std::string path;
    std::string finalName;  // the file a link leads to
    std::string folder;     // the private folder, "" when written directly
    std::string writing;
    bool committed = false;
};

// "-" for the names of this process's standard output (/dev/stdout,
// /dev/fd/1, /proc/self/fd/1), else `path`: redirected to a file, such a name
// leads to that file, and replacing it by a rename would throw away what
// the shell appended to it.
std::string standardOutputAlias(const std::string& path);

// The options every writing command takes, and the policy they ask for.
Overwrite overwriteFrom(bool yes, bool no);

// Throws a UsageError when two of `paths` (outputs and inputs, "" for one
// not given) name the same file: a command never writes what it reads, nor
// two streams into one file.
void refuseSamePlace(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

}  // namespace oxmtool

#endif
