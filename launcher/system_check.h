// Whether this system can run a job at all.
#ifndef OXMLIB2_LAUNCHER_SYSTEM_CHECK_H
#define OXMLIB2_LAUNCHER_SYSTEM_CHECK_H

#include "launcher/os_version.h"

namespace oxm {
namespace launcher {

// Asks for the extended version record first and for the basic one when
// that fails; no answer at all, or Win32s, means no job.
bool systemRunsJobs(platform::VersionQuery queryVersion);

}  // namespace launcher
}  // namespace oxm

#endif
