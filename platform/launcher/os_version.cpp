#include "launcher/os_version.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#endif

namespace oxm {
namespace platform {

#if defined(_WIN32)

bool getVersionEx(OsVersionInfoEx* info) {
    return GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(info)) != 0;
}

#else

// Answers as a system of the NT line would, with the kernel's release as the
// version, and knows the same two record sizes.
bool getVersionEx(OsVersionInfoEx* info) {
    const uint32_t size = info->osVersionInfoSize;
    if (size != kVersionInfoExSize && size != kVersionInfoSize) return false;
    std::memset(reinterpret_cast<unsigned char*>(info) + sizeof info->osVersionInfoSize, 0,
                size - sizeof info->osVersionInfoSize);
    info->platformId = kPlatformNt;
    struct utsname names;
    if (uname(&names) == 0) {
        unsigned major = 0, minor = 0, build = 0;
        std::sscanf(names.release, "%u.%u.%u", &major, &minor, &build);
        info->majorVersion = major;
        info->minorVersion = minor;
        info->buildNumber = build;
    }
    if (size == kVersionInfoExSize) info->productType = 1;  // a workstation
    return true;
}

#endif

}  // namespace platform
}  // namespace oxm
