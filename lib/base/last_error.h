// The calling thread's most recent failure, as OxmLib_LastError() reports it.
// Every failing path of a library call records one line: the call, the file
// and the reason, for example
//   ReadOxmFile: clips/a.oxm: frame 12, video field 1: Input/output error
// Recording never allocates and never fails; an over-long text is cut.
#ifndef OXMLIB2_BASE_LAST_ERROR_H
#define OXMLIB2_BASE_LAST_ERROR_H

#include <cstdint>

namespace oxm {

// Replaces the thread's text with a printf-style message.
void setLastError(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// "<call>: <file>: <what>[: <noted cause>][: <system reason>]". `file` may be
// null or empty (left out); `systemError` is the file seam's code for the
// system's reason (platform::SystemError: errno on POSIX), 0 for none. When
// the thread is inside a named library call (PublicCall), that outermost
// name replaces `call`. Uses up the noted cause.
void setLastFailure(const char* call, const char* file, const char* what, int systemError);

// The same with a printf-style `what`.
void setLastFailuref(const char* call, const char* file, int systemError, const char* whatFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;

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

// How many failures the thread has recorded so far: a layer that must make
// sure its failing call says why compares it before and after.
uint64_t failuresRecorded();

// Names the library call the thread is in for the life of a scope, so that a
// failure recorded deep inside (a clip opened for a flat call) names the call
// the caller made. Scopes nest; the outermost name counts. Starts the call
// with no noted cause.
class PublicCall {
public:
    explicit PublicCall(const char* name);
    ~PublicCall();
    PublicCall(const PublicCall&) = delete;
    PublicCall& operator=(const PublicCall&) = delete;

private:
    bool outermost;
};

}  // namespace oxm

#endif
