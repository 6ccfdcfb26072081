// The calling thread's most recent failure, as OxmLib_LastError(),
// OxmLib_LastErrorCode() and OxmLib_LastSystemError() report it. Every
// failing path of a library call records one (base/failure.h): the call, the
// file and the reason, for example
//   ReadOxmFile: clips/a.oxm: frame 12, video field 1: Input/output error
// Recording never allocates and never fails; an over-long text is cut.
#ifndef OXMLIB2_BASE_LAST_ERROR_H
#define OXMLIB2_BASE_LAST_ERROR_H

#include <cstdint>

#include "base/failure.h"

namespace oxm {

const char* lastError();

// Names the library call the thread is in for the life of a scope, so that a
// failure recorded deep inside (a clip opened for a flat call) names the call
// the caller made, and so that the call can tell whether anything inside it
// already said why it failed. Scopes nest; the outermost name counts.
class PublicCall {
public:
    explicit PublicCall(const char* name);
    ~PublicCall();
    PublicCall(const PublicCall&) = delete;
    PublicCall& operator=(const PublicCall&) = delete;

    // A failure was recorded on this thread since the outermost call began.
    bool failed() const;

private:
    bool outermost;
};

}  // namespace oxm

#endif
