#include "base/last_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "OxmFile.h"

namespace oxm {
namespace {

constexpr size_t kLastErrorBytes = 1024;
thread_local char threadLastError[kLastErrorBytes] = "";
thread_local char threadCause[kLastErrorBytes] = "";

}  // namespace

void setLastError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(threadLastError, kLastErrorBytes, format, args);
    va_end(args);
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
        // strerror_r comes in two shapes; strerror's text is read at once.
        std::snprintf(reason, sizeof reason, ": %s", std::strerror(systemError));
    }
    const char* causeSeparator = threadCause[0] != '\0' ? ": " : "";
    if (file != nullptr) {
        setLastError("%s: %s: %s%s%s%s", call, file, what, causeSeparator, threadCause, reason);
    } else {
        setLastError("%s: %s%s%s%s", call, what, causeSeparator, threadCause, reason);
    }
    clearCause();
}

const char* lastError() { return threadLastError; }

}  // namespace oxm

const char* OxmLib_LastError() { return oxm::lastError(); }
