// The calling process's id, asked of the system once per process instead
// of at every transfer. Transfers check it to tell a forked child from the
// process that made their rings, which a system call on every frame would
// make cost more than the check is worth.
#ifndef OXMLIB2_PLATFORM_POSIX_THIS_PROCESS_H
#define OXMLIB2_PLATFORM_POSIX_THIS_PROCESS_H

#include <sys/types.h>

namespace oxm {
namespace platform {

pid_t thisProcess();

}  // namespace platform
}  // namespace oxm

#endif
