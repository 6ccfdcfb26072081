#include "base/last_error.h"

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
