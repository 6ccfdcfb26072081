// The calling thread's most recent failure, as OxmLib_LastError() reports it.
// Every failing path of a library call records one line: the call, the file
// and the reason, for example
//   ReadOxmFile: clips/a.oxm: frame 12, video field 1: Input/output error
// Recording never allocates and never fails; an over-long text is cut.
#ifndef OXMLIB2_BASE_LAST_ERROR_H
#define OXMLIB2_BASE_LAST_ERROR_H

namespace oxm {

// Replaces the thread's text with a printf-style message.
void setLastError(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// "<call>: <file>: <what>[: <system reason>]". `file` may be null (left out);
// `systemError` is an errno value, 0 for none.
void setLastFailure(const char* call, const char* file, const char* what, int systemError);

const char* lastError();

}  // namespace oxm

#endif
