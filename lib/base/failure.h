// Making, adding to and recording the one failure record of a call
// (failure_record.h).
#ifndef OXMLIB2_BASE_FAILURE_H
#define OXMLIB2_BASE_FAILURE_H

#include <cstdint>

#include "OxmFile.h"
#include "failure_record.h"
#include "file_io.h"

namespace oxm {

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
