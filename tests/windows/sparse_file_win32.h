// Sparse scratch files for the tests that write gigabytes out: only the
// ranges written take room on the disk, which other programs share. Where a
// disk cannot leave a gap unallocated, such a test is skipped rather than
// made to fill gigabytes.
#ifndef OXMLIB2_TESTS_WINDOWS_SPARSE_FILE_WIN32_H
#define OXMLIB2_TESTS_WINDOWS_SPARSE_FILE_WIN32_H

#include <windows.h>
#include <winioctl.h>

#include <cstdint>
#include <string>

namespace oxmtest {

// What a sparse file of a few small written ranges may take: a few of the
// largest allocation units that file systems use, per range.
constexpr uint64_t kFewRangesBytes = uint64_t(4) << 20;

// The bytes `file` (named `path`) takes on its disk. Windows gives a sparse
// file's allocation through GetCompressedFileSize; Wine answers that with
// the file's length and gives the Linux file's blocks in the standard
// information instead. The smaller of the two answers is the allocation.
inline uint64_t allocatedBytes(HANDLE file, const std::string& path) {
    uint64_t smallest = UINT64_MAX;
    FILE_STANDARD_INFO standard;
    if (GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
        standard.AllocationSize.QuadPart >= 0) {
        smallest = static_cast<uint64_t>(standard.AllocationSize.QuadPart);
    }
    DWORD high = 0;
    SetLastError(NO_ERROR);
    const DWORD low = GetCompressedFileSizeA(path.c_str(), &high);
    if (low != INVALID_FILE_SIZE || GetLastError() == NO_ERROR) {
        const uint64_t compressed = (uint64_t(high) << 32) | low;
        if (compressed < smallest) smallest = compressed;
    }
    return smallest;
}

// Marks the new, empty `file` (named `path`, opened for synchronous use)
// sparse and checks that its disk leaves a gap unallocated: a probe written
// 16 MiB out must leave the file far smaller than that. The file is empty
// again afterwards. False, saying why in `whyNot`, when the disk keeps no
// gaps; true and `whyNot` untouched otherwise.
inline bool makeSparse(HANDLE file, const std::string& path, std::string* whyNot) {
    DWORD returned = 0;
    if (!DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr)) {
        *whyNot = "the disk makes no sparse files (FSCTL_SET_SPARSE failed with system error " +
                  std::to_string(GetLastError()) + "); the test would allocate gigabytes";
        return false;
    }
    const uint64_t probeAt = uint64_t(16) << 20;
    const char probe[512] = {1};
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(probeAt);
    DWORD written = 0;
    const bool probed = WriteFile(file, probe, sizeof probe, &written, &at) && written == sizeof probe;
    const DWORD probeError = probed ? NO_ERROR : GetLastError();
    const uint64_t allocated = probed ? allocatedBytes(file, path) : UINT64_MAX;
    LARGE_INTEGER start;
    start.QuadPart = 0;
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
        *whyNot = "the probe of the disk's gaps could not be cut off again";
        return false;
    }
    if (!probed || allocated >= kFewRangesBytes) {
        *whyNot = probed ? "the disk fills gaps: a file written 16 MiB out took " + std::to_string(allocated) +
                               " bytes; the test would allocate gigabytes"
                         : "the probe of the disk's gaps was not written (system error " +
                               std::to_string(probeError) + ")";
        return false;
    }
    return true;
}

}  // namespace oxmtest

#endif
