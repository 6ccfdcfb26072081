#include "base/last_error.h"
#include "base/failure.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "OxmFile.h"
#include "file_io.h"

namespace oxm {
namespace {

constexpr size_t kLastErrorBytes = 1024;
thread_local char threadLastError[kLastErrorBytes] = "";
thread_local char threadCause[kLastErrorBytes] = "";
thread_local const char* threadCall = nullptr;
thread_local uint64_t threadFailures = 0;
thread_local OXMLIB_ERROR threadCode = OXMLIB_ERROR_NONE;
thread_local int32_t threadSystemError = 0;

}  // namespace

void setLastError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(threadLastError, kLastErrorBytes, format, args);
    va_end(args);
    ++threadFailures;
}

void noteCause(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(threadCause, kLastErrorBytes, format, args);
    va_end(args);
}

void clearCause() { threadCause[0] = '\0'; }

void setLastFailure(const char* call, const char* file, const char* what, int systemError) {
    // Callers that have not yet said what kind of failure theirs is: the
    // system's, when it gave a reason, else damage to what was read.
    threadCode = systemError != 0 ? OXMLIB_ERROR_IO : OXMLIB_ERROR_DAMAGED;
    threadSystemError = systemError;
    char reason[256] = "";
    if (systemError != 0) {
        reason[0] = ':';
        reason[1] = ' ';
        platform::systemErrorText(static_cast<platform::SystemError>(systemError), reason + 2, sizeof reason - 2);
    }
    if (threadCall != nullptr) call = threadCall;
    const char* causeSeparator = threadCause[0] != '\0' ? ": " : "";
    if (file != nullptr && file[0] != '\0') {
        setLastError("%s: %s: %s%s%s%s", call, file, what, causeSeparator, threadCause, reason);
    } else {
        setLastError("%s: %s%s%s%s", call, what, causeSeparator, threadCause, reason);
    }
    clearCause();
}

void setLastFailuref(const char* call, const char* file, int systemError, const char* whatFormat, ...) {
    char what[512];
    va_list args;
    va_start(args, whatFormat);
    std::vsnprintf(what, sizeof what, whatFormat, args);
    va_end(args);
    setLastFailure(call, file, what, systemError);
}

const char* lastError() { return threadLastError; }

Failure makeFailure(OXMLIB_ERROR code, int32_t systemError, const char* whatFormat, ...) {
    Failure failure;
    failure.code = code;
    failure.systemError = systemError;
    va_list args;
    va_start(args, whatFormat);
    std::vsnprintf(failure.what, sizeof failure.what, whatFormat, args);
    va_end(args);
    return failure;
}

void prefixFailure(Failure& failure, const char* contextFormat, ...) {
    char context[sizeof failure.what];
    va_list args;
    va_start(args, contextFormat);
    std::vsnprintf(context, sizeof context, contextFormat, args);
    va_end(args);
    char joined[sizeof failure.what];
    std::snprintf(joined, sizeof joined, "%s: %s", context, failure.what);
    std::memcpy(failure.what, joined, sizeof joined);
}

void recordFailure(const char* call, const char* file, const Failure& failure) {
    setLastFailure(call, file, failure.what, failure.systemError);
    threadCode = failure.code;
    threadSystemError = failure.systemError;
}

uint64_t failuresRecorded() { return threadFailures; }

PublicCall::PublicCall(const char* name) : outermost(threadCall == nullptr) {
    if (outermost) {
        threadCall = name;
        clearCause();
    }
}

PublicCall::~PublicCall() {
    if (outermost) threadCall = nullptr;
}

}  // namespace oxm

const char* OxmLib_LastError() { return oxm::lastError(); }
OXMLIB_ERROR OxmLib_LastErrorCode() { return oxm::threadCode; }
int32_t OxmLib_LastSystemError() { return oxm::threadSystemError; }
