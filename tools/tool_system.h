// What the tool asks of the system beyond standard C++: the kind of a path,
// a private folder beside an output, replacing a file by renaming, binary
// standard streams and the interrupt signals. tool_system_posix.cpp and
// tool_system_win32.cpp implement it.
#ifndef OXM_TOOL_SYSTEM_H
#define OXM_TOOL_SYSTEM_H

#include <cstdint>
#include <string>

namespace oxmtool {

enum class PathKind { Missing, Regular, Folder, Other };

// What `path` names, links followed: Other is a device, FIFO or socket.
PathKind pathKind(const std::string& path);

// The regular file a path leads to (links resolved), so that replacing it
// keeps the link; the path itself when it is no link.
std::string resolvedTarget(const std::string& path);

// Both names lead to the same file: the same device and inode when both
// exist, else the same name in the same folder.
bool samePlace(const std::string& a, const std::string& b);

// Size of a file in bytes; throws a ToolError (exit 2) when it cannot be asked.
uint64_t fileSize(const std::string& path);

// A new folder that only this process uses, in the folder of `target` (so a
// rename moves a file from it onto `target` within one file system).
// Throws ToolError naming `target` and the reason.
std::string makePrivateFolderBeside(const std::string& target);

// Renames `from` onto `to`, replacing it; the permissions of a file replaced
// are kept. False with the system's reason in `why`.
bool replaceFile(const std::string& from, const std::string& to, std::string* why);

// Removal of what the tool made; failures are ignored (nothing to report to).
void removeFile(const std::string& path);
void removeFolder(const std::string& path);

// Standard input and output carry bytes as they are (Windows would turn LF
// into CR LF and stop reading at 0x1A in its text mode).
void useBinaryStandardStreams();

// SIGINT and SIGTERM (Ctrl-C, Ctrl-Break on Windows) set a flag that the
// commands look at between frames; a blocked read or write returns early.
// A third signal ends the process at once.
void catchInterrupts();
// The signal that arrived, or 0.
int interruptSignal();

}  // namespace oxmtool

#endif
