/*
 * Builds Failure values and picks which of two failures a reader reports. damaged and unsupported
 * format a message into the Failure's buffer under their own code, while unexplained gives DAMAGED
 * with an empty message. reported keeps a system or memory failure that came first, and otherwise
 * prefers whichever failure names a cause. note applies that rule in place.
 */
#include "imagekit/kit_report.h"

#include <cstdarg>
#include <cstdio>

namespace oxm {
namespace kit {
namespace {

bool isSystemClass(OXMLIB_ERROR code) {
    return code == OXMLIB_ERROR_NOT_FOUND || code == OXMLIB_ERROR_ACCESS || code == OXMLIB_ERROR_IO ||
           code == OXMLIB_ERROR_NO_MEMORY;
}

Failure refusal(OXMLIB_ERROR code, const char* format, va_list args) {
    Failure result;
    result.code = code;
    // vsnprintf cuts a longer message to fit the buffer and ends it with a terminator.
    std::vsnprintf(result.what, sizeof result.what, format, args);
    return result;
}

}  // namespace

Failure damaged(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Failure result = refusal(OXMLIB_ERROR_DAMAGED, format, args);
    va_end(args);
    return result;
}

Failure unsupported(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Failure result = refusal(OXMLIB_ERROR_UNSUPPORTED, format, args);
    va_end(args);
    return result;
}

Failure unexplained() {
    Failure result;
    result.code = OXMLIB_ERROR_DAMAGED;
    return result;
}

bool namesNoCause(const Failure& result) { return !result.ok() && result.what[0] == '\0'; }

Failure reported(const Failure& earlier, const Failure& later) {
    if (isSystemClass(earlier.code)) return earlier;
    if (!namesNoCause(later)) return later;
    // When neither failure names a cause, an earlier failed read wins over a later unexplained();
    // an ok earlier yields the later.
    return earlier.ok() ? later : earlier;
}

void note(Failure* noted, const Failure& failure) { *noted = reported(*noted, failure); }

}  // namespace kit
}  // namespace oxm
