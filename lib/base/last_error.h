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

// "<call>: <file>: <what>[: <noted cause>][: <system reason>]". `file` may be
// null (left out); `systemError` is an errno value, 0 for none. Uses up the
// noted cause.
void setLastFailure(const char* call, const char* file, const char* what, int systemError);

// For layers below the one that knows the call and the file (a still reader,
// the file seam): notes why something failed, for example
// "BMP: header size 20 is not one the format has". The next setLastFailure on
// the thread appends it; clearCause() forgets it at the start of a call.
void noteCause(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void clearCause();

const char* lastError();

}  // namespace oxm

#endif
