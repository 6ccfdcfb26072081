// The scratch folder and the process's handle count on Windows.
#include <windows.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "temp_dir.h"

namespace oxmtest {
namespace {

// Removes a folder and everything in it; links are removed, never followed.
void removeTree(const std::string& folder) {
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "\\" + name;
            const bool folderEntry = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                     (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
            if (folderEntry) {
                removeTree(path);
            } else {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("OXM_TEST_DIR");
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(base && *base ? base : ".", MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) throw std::runtime_error("no full path for the test folder");
    // A name from the process id, the tick count and a counter, tried until
    // one is free.
    static LONG made = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string candidate = std::string(full) + "\\oxmtest-" + std::to_string(GetCurrentProcessId()) +
                                      "-" + std::to_string(GetTickCount()) + "-" +
                                      std::to_string(InterlockedIncrement(&made));
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            root = candidate;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw std::runtime_error(std::string("cannot make a test folder under ") + full);
}

TempDir::~TempDir() { removeTree(root); }

uint64_t fileSizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        throw std::runtime_error("cannot stat " + path);
    }
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

AlignedBuffer::AlignedBuffer(size_t bytes) : data(nullptr), size(bytes) {
    data = static_cast<uint8_t*>(_aligned_malloc(bytes + 4096, 4096));
    if (data == nullptr) throw std::bad_alloc();
    std::memset(data, 0xEE, bytes + 4096);
}

AlignedBuffer::~AlignedBuffer() { _aligned_free(data); }

// The handles of open disk files, counted one by one (handle values are
// multiples of 4): Wine answers GetProcessHandleCount with 0, and the system
// opens handles of other kinds on its own as a program runs.
int openDescriptorCount() {
    int count = 0;
    DWORD flags = 0;
    for (uintptr_t value = 4; value < 0x2000; value += 4) {
        const HANDLE handle = reinterpret_cast<HANDLE>(value);
        if (GetHandleInformation(handle, &flags) && GetFileType(handle) == FILE_TYPE_DISK) ++count;
    }
    return count;
}

// Windows has no rings: overlapped transfers are waited for on events.
int ringDescriptorCount() { return 0; }

}  // namespace oxmtest
