// How the kit's readers say why they refuse: into the result of the kit call
// that runs them, which the call's ReportScope names for its duration. A
// reader's own refusal is damage (DAMAGED) unless it says otherwise; a
// failure of the system or of memory, once noted, is what the call reports,
// whatever the readers note after it (a read that failed also leaves the
// reader short of bytes, which is no damage of the file).
#ifndef OXMLIB2_PLATFORM_KIT_REPORT_H
#define OXMLIB2_PLATFORM_KIT_REPORT_H

#include <cstdint>

#include "image_kit.h"

namespace oxm {
namespace kit {

// Names `result` as where the readers' notes go until the scope ends.
class ReportScope {
public:
    explicit ReportScope(Result* result);
    ~ReportScope();
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;

private:
    Result* outer;
};

// Broken bytes.
void noteCause(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// A well-formed file of a layout, depth or size this kit does not take.
void noteUnsupported(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Any class, with the system's code where the system failed.
void noteFailure(OXMLIB_ERROR code, int32_t systemError, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// The class of the system's code `systemError` (NOT_FOUND, ACCESS or IO).
OXMLIB_ERROR classOfSystemError(int32_t systemError);

}  // namespace kit
}  // namespace oxm

#endif
