// One failure as a call carries it up through the layers: its class (the
// public OXMLIB_ERROR), the system's own code where the system failed, and
// what failed, without the call's name and the file, which the top of the
// call adds once when it turns the record into its bool, count or thrown
// message and into the thread's OxmLib_LastError(), OxmLib_LastErrorCode()
// and OxmLib_LastSystemError(). A plain record: making and copying one never
// allocates, so out-of-memory paths can report too.
#ifndef OXMLIB2_BASE_FAILURE_H
#define OXMLIB2_BASE_FAILURE_H

#include <cstdint>

#include "OxmFile.h"
#include "file_io.h"

namespace oxm {

struct Failure {
    OXMLIB_ERROR code = OXMLIB_ERROR_NONE;
    int32_t systemError = 0;  // the system's code (errno, GetLastError()), 0 for none
    char what[512] = "";      // "frame 12, video field 1: the file ends 3 bytes into these 345600"

    bool failed() const { return code != OXMLIB_ERROR_NONE; }
};

// A failure of class `code` saying printf-style what failed.
Failure makeFailure(OXMLIB_ERROR code, int32_t systemError, const char* whatFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// A failure the system reported with `code` at the file seam: its class
// comes from the code (platform::classifySystemError), and what it says ends
// with the system's reason, "<what>: <reason>".
Failure systemFailure(platform::SystemError code, const char* whatFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Puts "<context>: " in front of what the failure says, for a layer that
// knows where the lower one was (the frame, the stream).
void prefixFailure(Failure& failure, const char* contextFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Makes `failure` the calling thread's last failure: the text
// "<call>: <file>: <what>" (the file left out when null or empty), its class
// and its system code. Inside a named library call (PublicCall) that
// outermost name replaces `call`, and the call counts as failed.
void recordFailure(const char* call, const char* file, const Failure& failure);

}  // namespace oxm

#endif
