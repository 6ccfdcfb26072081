/*
 * Keeps each thread's last failure text, class and system code, and builds the Failure records
 * that failing paths hand to recordFailure. makeFailure formats what failed into the record's
 * fixed buffer; systemFailure also appends the system's reason and takes the class from the system
 * code; prefixFailure puts a context in front. recordFailure copies the record into thread-local
 * storage, naming the outermost PublicCall when one is active.
 */
#include "base/last_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "OxmFile.h"
#include "base/failure.h"
#include "file_io.h"
#include "system_errors.h"

namespace oxm {
namespace {

constexpr size_t kLastErrorBytes = 1024;
thread_local char threadLastError[kLastErrorBytes] = "";
thread_local OXMLIB_ERROR threadCode = OXMLIB_ERROR_NONE;
thread_local int32_t threadSystemError = 0;
// The outermost named call in progress, and whether it has failed so far.
thread_local const char* threadCall = nullptr;
// Set by every recordFailure and cleared only when an outermost PublicCall begins, so nested calls
// share it.
thread_local bool threadCallFailed = false;

void formatInto(char* out, size_t size, const char* format, va_list args) {
    std::vsnprintf(out, size, format, args);
}

// "<first>: <second>" into `out`, cut to fit and always terminated.
void joinInto(char* out, size_t size, const char* first, const char* second) {
    size_t used = 0;
    for (const char* part : {first, ": ", second}) {
        const size_t length = std::strlen(part);
        // Room left before the terminator, so size must be at least 1. With size 8 and first
        // "abcdef", 6 bytes go in, then only ':' of ": " fits, and second gets 0.
        const size_t room = size - 1 - used;
        const size_t n = length < room ? length : room;
        std::memmove(out + used, part, n);
        used += n;
    }
    out[used] = '\0';
}

// The system's reason for `code`. A write or cut refused because the handle
// reads only says so: that is the clip's state, not a broken descriptor.
void describeSystemError(platform::SystemError code, char* text, size_t size) {
    char reason[256];
    platform::systemErrorText(code, reason, sizeof reason);
    if (platform::notOpenForWriting(code)) {
        std::snprintf(text, size, "the clip is open for reading only (%s)", reason);
    } else {
        std::snprintf(text, size, "%s", reason);
    }
}

Failure failureOfSystem(platform::SystemError code, const char* what) {
    Failure failure;
    // A zero code carries no reason and counts as an I/O failure; a code isSystemCode rejects is
    // reported as system error 0.
    failure.code = code == 0 ? OXMLIB_ERROR_IO : platform::classifySystemError(code);
    failure.systemError = platform::isSystemCode(code) ? static_cast<int32_t>(code) : 0;
    char reason[320];
    describeSystemError(code, reason, sizeof reason);
    joinInto(failure.what, sizeof failure.what, what, reason);
    return failure;
}

}  // namespace

Failure makeFailure(OXMLIB_ERROR code, int32_t systemError, const char* whatFormat, ...) {
    Failure failure;
    failure.code = code;
    failure.systemError = systemError;
    va_list args;
    va_start(args, whatFormat);
    formatInto(failure.what, sizeof failure.what, whatFormat, args);
    va_end(args);
    return failure;
}

Failure systemFailure(platform::SystemError code, const char* whatFormat, ...) {
    // Sized like Failure::what so the formatted text cannot outgrow the field it is joined into.
    char what[sizeof Failure{}.what];
    va_list args;
    va_start(args, whatFormat);
    formatInto(what, sizeof what, whatFormat, args);
    va_end(args);
    return failureOfSystem(code, what);
}

void prefixFailure(Failure& failure, const char* contextFormat, ...) {
    char context[sizeof failure.what];
    va_list args;
    va_start(args, contextFormat);
    formatInto(context, sizeof context, contextFormat, args);
    va_end(args);
    char joined[sizeof failure.what];
    // The join goes to a separate buffer because failure.what is itself the second part and would
    // be overwritten while being read.
    joinInto(joined, sizeof joined, context, failure.what);
    std::memcpy(failure.what, joined, sizeof joined);
}

void recordFailure(const char* call, const char* file, const Failure& failure) {
    if (threadCall != nullptr) call = threadCall;
    if (file != nullptr && file[0] != '\0') {
        std::snprintf(threadLastError, kLastErrorBytes, "%s: %s: %s", call, file, failure.what);
    } else {
        std::snprintf(threadLastError, kLastErrorBytes, "%s: %s", call, failure.what);
    }
    // A record whose failed() is false is still reported as an I/O failure, so the last code is
    // never "none" after a failure.
    threadCode = failure.failed() ? failure.code : OXMLIB_ERROR_IO;
    threadSystemError = failure.systemError;
    threadCallFailed = true;
}

const char* lastError() { return threadLastError; }

// Only the outermost scope sets the name and resets the flag, so a failure inside a nested call
// still shows in the outer call's failed().
PublicCall::PublicCall(const char* name) : outermost(threadCall == nullptr) {
    if (outermost) {
        threadCall = name;
        threadCallFailed = false;
    }
}

PublicCall::~PublicCall() {
    // The failed flag is left set; the next outermost call resets it.
    if (outermost) threadCall = nullptr;
}

bool PublicCall::failed() const { return threadCallFailed; }

}  // namespace oxm

const char* OxmLib_LastError() { return oxm::lastError(); }
OXMLIB_ERROR OxmLib_LastErrorCode() { return oxm::threadCode; }
int32_t OxmLib_LastSystemError() { return oxm::threadSystemError; }
