#include "imagekit/kit_report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace oxm {
namespace kit {
namespace {

// The result of the kit call running on this thread, if any. Only a
// ReportScope sets it, for the length of one call.
thread_local Result* current = nullptr;

bool isSystemClass(OXMLIB_ERROR code) {
    return code == OXMLIB_ERROR_NOT_FOUND || code == OXMLIB_ERROR_ACCESS || code == OXMLIB_ERROR_IO ||
           code == OXMLIB_ERROR_NO_MEMORY;
}

void noteInto(OXMLIB_ERROR code, int32_t systemError, const char* format, va_list args) {
    if (current == nullptr || isSystemClass(current->code)) return;
    current->code = code;
    current->systemError = systemError;
    std::vsnprintf(current->reason, sizeof current->reason, format, args);
}

}  // namespace

ReportScope::ReportScope(Result* result) : outer(current) { current = result; }
ReportScope::~ReportScope() { current = outer; }

void noteCause(const char* format, ...) {
    va_list args;
    va_start(args, format);
    noteInto(OXMLIB_ERROR_DAMAGED, 0, format, args);
    va_end(args);
}

void noteUnsupported(const char* format, ...) {
    va_list args;
    va_start(args, format);
    noteInto(OXMLIB_ERROR_UNSUPPORTED, 0, format, args);
    va_end(args);
}

void noteFailure(OXMLIB_ERROR code, int32_t systemError, const char* format, ...) {
    va_list args;
    va_start(args, format);
    noteInto(code, systemError, format, args);
    va_end(args);
}

OXMLIB_ERROR classOfSystemError(int32_t systemError) {
#ifdef _WIN32
    constexpr int32_t kFileNotFound = 2, kPathNotFound = 3, kAccessDenied = 5, kSharingViolation = 32;
    if (systemError == kFileNotFound || systemError == kPathNotFound) return OXMLIB_ERROR_NOT_FOUND;
    if (systemError == kAccessDenied || systemError == kSharingViolation) return OXMLIB_ERROR_ACCESS;
#else
    if (systemError == ENOENT || systemError == ENOTDIR) return OXMLIB_ERROR_NOT_FOUND;
    if (systemError == EACCES || systemError == EPERM || systemError == EROFS) return OXMLIB_ERROR_ACCESS;
    if (systemError == ENOMEM) return OXMLIB_ERROR_NO_MEMORY;
#endif
    return OXMLIB_ERROR_IO;
}

}  // namespace kit
}  // namespace oxm
