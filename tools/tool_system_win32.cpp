/*
 * Windows side of the system layer. Paths are compared by lowercased full names, and the private
 * folder is named from the process id and tick count. A replacement is flushed and then moved with
 * write-through. Console signals only set a flag that the commands poll. Links are not resolved,
 * so replacing a path replaces the name as given.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cctype>

#include "tool_error.h"
#include "tool_system.h"

namespace oxmtool {

namespace {

// The last signal number seen; 0 until one arrives.
volatile sig_atomic_t gSignal = 0;

// Counts signals, so that the third one can restore the default action.
volatile sig_atomic_t gSignals = 0;

extern "C" void noteSignal(int number) {
    gSignal = number;
    // The handler is reset on every call: set again, until a third signal
    // ends the process.
    signal(number, ++gSignals >= 3 ? SIG_DFL : noteSignal);
}

// Splits at the last slash or backslash: "\out.oxm" gives "\", and a bare name gives ".".
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Case is folded so that names differing only in letter case compare equal; when _fullpath fails,
// the name is compared as given.
std::string fullName(const std::string& path) {
    char full[MAX_PATH * 2];
    if (_fullpath(full, path.c_str(), sizeof full) == nullptr) return path;
    std::string text(full);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Only the numeric code is reported, as in "system error 5".
std::string systemText(DWORD code) { return "system error " + std::to_string(code); }

}  // namespace

PathKind pathKind(const std::string& path) {
    struct _stat64 st;
    // Any failure of _stat64, not only absence, reads as Missing.
    if (_stat64(path.c_str(), &st) != 0) return PathKind::Missing;
    if ((st.st_mode & _S_IFMT) == _S_IFREG) return PathKind::Regular;
    if ((st.st_mode & _S_IFMT) == _S_IFDIR) return PathKind::Folder;
    return PathKind::Other;
}

std::string resolvedTarget(const std::string& path) { return path; }

bool samePlace(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") return false;
    return fullName(a) == fullName(b);
}

uint64_t fileSize(const std::string& path) {
    struct _stat64 st;
    if (_stat64(path.c_str(), &st) != 0) throw ToolError(path + ": " + systemReason(), kExitUsage);
    if ((st.st_mode & _S_IFMT) == _S_IFDIR) throw ToolError(path + ": is a folder, not a file", kExitUsage);
    return static_cast<uint64_t>(st.st_size);
}

std::string makePrivateFolderBeside(const std::string& target) {
    const std::string folder = folderOf(target);
    // Retries only while the name is taken. For example, process 4242 at tick 1000 tries
    // .oxm-4242-1000, then .oxm-4242-1001, up to 100 names; any other error stops at once.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + "\\.oxm-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(GetTickCount() + attempt);
        if (CreateDirectoryA(name.c_str(), nullptr)) return name;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw ToolError(target + ": cannot make a file in its folder: " + systemText(GetLastError()));
}

bool replaceFile(const std::string& from, const std::string& to, std::string* why) {
    // The file's bytes reach the disk first, and the move returns only once
    // it is on the disk too: a crash cannot leave the name on an empty file.
    HANDLE file = CreateFileA(from.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The handle is opened for writing, which FlushFileBuffers needs, and with no sharing, so no
    // one else writes while it flushes.
    if (file == INVALID_HANDLE_VALUE || !FlushFileBuffers(file)) {
        *why = "cannot sync the new file: " + systemText(GetLastError());
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        return false;
    }
    // Closed before the move, since the handle holds the file without sharing.
    CloseHandle(file);
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    *why = systemText(GetLastError());
    return false;
}

void removeFile(const std::string& path) { DeleteFileA(path.c_str()); }
void removeFolder(const std::string& path) { RemoveDirectoryA(path.c_str()); }

void useBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

void catchInterrupts() {
    signal(SIGINT, noteSignal);
    signal(SIGTERM, noteSignal);
    // SIGBREAK is Ctrl-Break, which has no POSIX counterpart.
    signal(SIGBREAK, noteSignal);
}

int interruptSignal() { return gSignal; }

}  // namespace oxmtool
