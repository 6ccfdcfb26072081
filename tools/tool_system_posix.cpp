#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool_error.h"
#include "tool_system.h"

namespace oxmtool {

namespace {

volatile sig_atomic_t gSignal = 0;
volatile sig_atomic_t gSignals = 0;

// Programs such as timeout send a signal to the process and to its group,
// so one request can arrive twice; a third one ends the process at once.
extern "C" void noteSignal(int number) {
    gSignal = number;
    if (++gSignals >= 3) {
        ::signal(number, SIG_DFL);
        ::raise(number);
    }
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

PathKind pathKind(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return PathKind::Missing;
    if (S_ISREG(st.st_mode)) return PathKind::Regular;
    if (S_ISDIR(st.st_mode)) return PathKind::Folder;
    return PathKind::Other;
}

std::string resolvedTarget(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;  // a dangling link: replaced as a name
    std::string target(real);
    ::free(real);
    return target;
}

bool samePlace(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") return false;
    struct stat sa, sb;
    const bool haveA = ::stat(a.c_str(), &sa) == 0, haveB = ::stat(b.c_str(), &sb) == 0;
    if (haveA && haveB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (haveA || haveB) return false;
    // Neither exists yet: the same name in the same folder.
    if (baseOf(a) != baseOf(b)) return false;
    struct stat fa, fb;
    return ::stat(folderOf(a).c_str(), &fa) == 0 && ::stat(folderOf(b).c_str(), &fb) == 0 && fa.st_dev == fb.st_dev &&
           fa.st_ino == fb.st_ino;
}

uint64_t fileSize(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) throw ToolError(path + ": " + systemReason(), kExitUsage);
    if (S_ISDIR(st.st_mode)) throw ToolError(path + ": is a folder, not a file", kExitUsage);
    return static_cast<uint64_t>(st.st_size);
}

std::string makePrivateFolderBeside(const std::string& target) {
    std::string pattern = folderOf(target) + "/.oxm-XXXXXX";
    if (::mkdtemp(&pattern[0]) == nullptr) {
        throw ToolError(target + ": cannot make a file in its folder: " + systemReason());
    }
    return pattern;
}

namespace {

// The file's bytes on the disk before it takes the old one's name, and the
// folder's entry after: without both, a crash soon after the rename can
// leave the name on an empty file.
bool syncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

bool replaceFile(const std::string& from, const std::string& to, std::string* why) {
    struct stat old;
    if (::stat(to.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::chmod(from.c_str(), old.st_mode & 07777);
    if (!syncPath(from, O_RDONLY)) {
        *why = "cannot sync the new file: " + systemReason();
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        *why = systemReason();
        return false;
    }
    if (!syncPath(folderOf(to), O_RDONLY | O_DIRECTORY)) {
        *why = "renamed, but cannot sync its folder: " + systemReason();
        return false;
    }
    return true;
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }
void removeFolder(const std::string& path) { ::rmdir(path.c_str()); }

void useBinaryStandardStreams() {}

void catchInterrupts() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read from a pipe that waits returns, so the command
    // stops soon.
    action.sa_flags = 0;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int interruptSignal() { return gSignal; }

}  // namespace oxmtool
