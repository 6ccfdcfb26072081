// The probe's questions answered by the system: the drive type for a root,
// a directory search for a folder, and the handle's file type for a plain
// file. Names compare as the file system compares them, without regard to
// letter case.
#include <windows.h>

#include <cstring>
#include <string>

#include "file_probe.h"

namespace oxm {
namespace platform {

bool isDriveRoot(const char* path) {
    // Every answer but "no root directory" (DRIVE_NO_ROOT_DIR) names a root,
    // also DRIVE_UNKNOWN for a root the system cannot classify.
    return path != nullptr && GetDriveTypeA(path) != DRIVE_NO_ROOT_DIR;
}

bool isDirectory(const char* path) {
    if (path == nullptr) return false;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool folderOfPathExists(const char* path) {
    if (path == nullptr) return false;
    // The last separator of either kind, or the colon of a drive.
    const char* end = nullptr;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '/' || *c == ':') end = c;
    }
    if (end == nullptr) return true;  // the working folder
    std::string folder(path, static_cast<size_t>(end - path) + 1);
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isRegularFile(const char* path) {
    if (path == nullptr) return false;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return false;
    }
    // Device names ("NUL", "COM1") may still answer with file attributes; a
    // handle without access tells a disk file from a device or a pipe.
    const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return disk;
}

bool sameFileName(const char* a, const char* b) { return _stricmp(a, b) == 0; }

// The length and the last eight bytes with letters folded as _stricmp folds
// them, so names that differ only in letter case share their key.
uint64_t fileNameKey(const char* name) {
    const size_t length = std::strlen(name);
    const size_t take = length < 8 ? length : 8;
    uint64_t tail = 0;
    for (size_t i = 0; i < take; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[length - take + i]);
        const unsigned char folded = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
        tail |= uint64_t{folded} << (8 * i);
    }
    return tail ^ (uint64_t{length} * 0x9E3779B97F4A7C15ull);
}

}  // namespace platform
}  // namespace oxm
