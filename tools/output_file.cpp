/*
 * Decides where each command output is written and finishes it. Regular files and names not yet
 * taken are written as a new file in a private folder beside the target, and commit() moves that
 * file over the target. Standard output, pipes and devices are written directly. The destructor
 * removes an uncommitted new file and its folder, so an output that was never committed leaves the
 * target as it was. overwriteFrom turns the -y and -n options into the replace policy, and
 * refuseSamePlace rejects outputs that share a file with each other or with an input.
 */
#include "output_file.h"

#include "tool_error.h"
#include "tool_system.h"

namespace oxmtool {

namespace {

// Keeps what follows the last '/' or '\\', so both separators are handled. A name without either
// is returned whole, for example "clip.oxm" stays "clip.oxm".
std::string baseOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Overwrite overwriteFrom(bool yes, bool no) {
    if (yes && no) throw UsageError("-y (replace outputs) and -n (never replace) contradict each other");
    return yes ? Overwrite::Replace : Overwrite::Refuse;
}

std::string standardOutputAlias(const std::string& path) {
    // Only these exact spellings count as standard output; any other name, even one that leads to
    // the same descriptor, is kept as given.
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        if (path == name) return "-";
    }
    return path;
}

OutputFile::OutputFile(const std::string& path, Overwrite overwrite) : path(path) {
    if (standardOutputAlias(path) == "-") {
        writing = "-";
        return;
    }
    switch (pathKind(path)) {
        case PathKind::Other:
            writing = path;  // a pipe or a device: written as it is, never removed
            return;
        case PathKind::Folder:
            throw ToolError(path + ": is a folder, not a file", kExitUsage);
        case PathKind::Regular:
            if (overwrite != Overwrite::Replace) {
                throw ToolError(path + ": exists; -y replaces it", kExitUsage);
            }
            break;
        case PathKind::Missing:
            break;
    }
    // The target is resolved first, so the rename at commit() replaces the file a link leads to
    // rather than the link. The private folder is made beside that file.
    finalName = resolvedTarget(path);
    folder = makePrivateFolderBeside(finalName);
    writing = folder + "/" + baseOf(finalName);
}

OutputFile::~OutputFile() {
    // When the output was committed, or written directly with no private folder, there is nothing
    // to take back.
    if (committed || folder.empty()) return;
    removeFile(writing);
    removeFolder(folder);
}

void OutputFile::commit() {
    // A second commit() does nothing; once committed is set, the destructor leaves the file in
    // place.
    if (committed) return;
    if (!folder.empty()) {
        std::string why;
        // The private folder is removed only after the rename succeeds. On failure the new file
        // stays for the destructor to remove.
        if (!replaceFile(writing, finalName, &why)) throw ToolError(path + ": cannot put the new file in place: " + why);
        removeFolder(folder);
    }
    committed = true;
}

// Compares each output with every later output once, then with every input. Empty names stand for
// options not given and are skipped. Two standard output aliases are refused before samePlace is
// asked about them.
void refuseSamePlace(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i].empty()) continue;
        for (size_t j = i + 1; j < outputs.size(); ++j) {
            if (outputs[j].empty()) continue;
            if (standardOutputAlias(outputs[i]) == "-" && standardOutputAlias(outputs[j]) == "-") throw UsageError("only one output can go to standard output");
            if (samePlace(outputs[i], outputs[j])) {
                throw UsageError(outputs[i] + " and " + outputs[j] + " are one file; give each output its own");
            }
        }
        for (const std::string& input : inputs) {
            if (!input.empty() && samePlace(outputs[i], input)) {
                throw UsageError(outputs[i] + " is also the input " + input + "; it would be overwritten");
            }
        }
    }
}

}  // namespace oxmtool
