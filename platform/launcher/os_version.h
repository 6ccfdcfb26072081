// The system's version record, laid out as the Win32 version query fills it,
// and the query itself: the system's own on Windows, a stand-in elsewhere.
#ifndef OXMLIB2_PLATFORM_LAUNCHER_OS_VERSION_H
#define OXMLIB2_PLATFORM_LAUNCHER_OS_VERSION_H

#include <cstddef>
#include <cstdint>

namespace oxm {
namespace platform {

// The extended record; the basic one is its first kVersionInfoSize bytes.
struct OsVersionInfoEx {
    uint32_t osVersionInfoSize;  // set by the caller: which record it passes
    uint32_t majorVersion;
    uint32_t minorVersion;
    uint32_t buildNumber;
    uint32_t platformId;
    char csdVersion[128];
    uint16_t servicePackMajor;
    uint16_t servicePackMinor;
    uint16_t suiteMask;
    uint8_t productType;
    uint8_t reserved;
};

constexpr uint32_t kVersionInfoExSize = 156;
constexpr uint32_t kVersionInfoSize = 148;
static_assert(sizeof(OsVersionInfoEx) == kVersionInfoExSize, "extended version record");
static_assert(offsetof(OsVersionInfoEx, servicePackMajor) == kVersionInfoSize, "basic version record");

constexpr uint32_t kPlatformWin32s = 0;
constexpr uint32_t kPlatformWindows = 1;
constexpr uint32_t kPlatformNt = 2;

// Fills the record whose size the caller put in osVersionInfoSize; false for
// a size the system does not know.
bool getVersionEx(OsVersionInfoEx* info);

using VersionQuery = bool (*)(OsVersionInfoEx* info);

}  // namespace platform
}  // namespace oxm

#endif
