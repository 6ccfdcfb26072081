#include "imagekit/kit_report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace oxm {
namespace kit {
namespace {

bool isSystemClass(OXMLIB_ERROR code) {
    return code == OXMLIB_ERROR_NOT_FOUND || code == OXMLIB_ERROR_ACCESS || code == OXMLIB_ERROR_IO ||
           code == OXMLIB_ERROR_NO_MEMORY;
}

Result refusal(OXMLIB_ERROR code, const char* format, va_list args) {
    Result result;
    result.code = code;
    std::vsnprintf(result.reason, sizeof result.reason, format, args);
    return result;
}

}  // namespace

Result damaged(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Result result = refusal(OXMLIB_ERROR_DAMAGED, format, args);
    va_end(args);
    return result;
}

Result unsupported(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Result result = refusal(OXMLIB_ERROR_UNSUPPORTED, format, args);
    va_end(args);
    return result;
}

Result unexplained() {
    Result result;
    result.code = OXMLIB_ERROR_DAMAGED;
    return result;
}

bool namesNoCause(const Result& result) { return !result.ok() && result.reason[0] == '\0'; }

Result reported(const Result& earlier, const Result& later) {
    if (isSystemClass(earlier.code)) return earlier;
    if (!namesNoCause(later)) return later;
    return earlier.ok() ? later : earlier;
}

void note(Result* noted, const Result& failure) { *noted = reported(*noted, failure); }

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
