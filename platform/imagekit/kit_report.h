// How the kit's readers say why they refuse: every read returns one Failure,
// which its caller passes up to the kit call that ran it. A reader's own
// refusal is damage (DAMAGED) unless it says otherwise. Where a step failed
// before the reader refused (a read of the file, a library's callback), a
// failure of the system or of memory is what the call reports, whatever the
// reader says after it: a read that failed also leaves the reader short of
// bytes, which is no damage of the file.
#ifndef OXMLIB2_PLATFORM_KIT_REPORT_H
#define OXMLIB2_PLATFORM_KIT_REPORT_H

#include <cstdint>

#include "image_kit.h"

namespace oxm {
namespace kit {

// Broken bytes.
Failure damaged(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// A well-formed file of a layout, depth or size this kit does not take.
Failure unsupported(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// A refusal that names no cause (a read past the end of the file, a check
// whose caller knows what it means): the kit call names the read that failed.
Failure unexplained();
bool namesNoCause(const Failure& result);

// What a reader reports when it fails with `later` after `earlier` went
// wrong (or did not: an ok `earlier` noted nothing): `earlier` where the
// system or memory failed, `later` where it names a cause, else `earlier`
// where that failed. Only for a failure: `later` is never ok.
Failure reported(const Failure& earlier, const Failure& later);
// For the per-call context a library's callbacks report into: `failure`
// noted after what `noted` holds, by the rule of reported().
void note(Failure* noted, const Failure& failure);

}  // namespace kit
}  // namespace oxm

#endif
