// One failure as a call carries it up through the layers: its class (the
// public OXMLIB_ERROR), the system's own code where the system failed, and
// what failed, without the call's name and the file, which the top of the
// call adds once when it turns the record into its bool, count or thrown
// message and into the thread's OxmLib_LastError(), OxmLib_LastErrorCode()
// and OxmLib_LastSystemError(). The library's layers and the outside
// components' stand-ins (the imaging kit, the JPEG decoder) report through
// this one record. A plain record: making and copying one never allocates,
// so out-of-memory paths can report too.
#ifndef OXMLIB2_PORTS_FAILURE_RECORD_H
#define OXMLIB2_PORTS_FAILURE_RECORD_H

#include <cstdint>

#include "OxmFile.h"

namespace oxm {

struct Failure {
    OXMLIB_ERROR code = OXMLIB_ERROR_NONE;
    int32_t systemError = 0;  // the system's code (errno, GetLastError()), 0 for none
    char what[512] = "";      // "frame 12, video field 1: the file ends 3 bytes into these 345600"

    bool failed() const { return code != OXMLIB_ERROR_NONE; }
    bool ok() const { return code == OXMLIB_ERROR_NONE; }
};

}  // namespace oxm

#endif
