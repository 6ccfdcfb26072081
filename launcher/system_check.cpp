/*
 * Decides from the platform's version query whether this system can run jobs at all.
 */
#include "system_check.h"

namespace oxm {
namespace launcher {

bool systemRunsJobs(platform::VersionQuery queryVersion) {
    platform::OsVersionInfoEx info{};
    info.osVersionInfoSize = platform::kVersionInfoExSize;
    if (!queryVersion(&info)) {
        // Clears the whole record so nothing from the refused first call carries into the second.
        info = platform::OsVersionInfoEx{};
        info.osVersionInfoSize = platform::kVersionInfoSize;
        if (!queryVersion(&info)) return false;
    }
    return info.platformId != platform::kPlatformWin32s;
}

}  // namespace launcher
}  // namespace oxm
