/*
 * Turns failures into message text from the library's last error and errno's description, and
 * turns the flag set by the signal handlers into a thrown Interrupted.
 */
#include "tool_error.h"

#include <cerrno>
#include <cstring>

#include "OxmFile.h"
#include "tool_system.h"

namespace oxmtool {

std::string lastLibraryText() {
    const char* text = OxmLib_LastError();
    return text != nullptr ? std::string(text) : std::string();
}

std::string libraryReason(const std::string& fallback) {
    const std::string text = lastLibraryText();
    // Example: fallback "cannot open" with library text "denied" gives "cannot open (denied)".
    if (OxmLib_LastErrorCode() == OXMLIB_ERROR_NONE || text.empty()) return fallback;
    return fallback.empty() ? text : fallback + " (" + text + ")";
}

void throwIfInterrupted() {
    if (interruptSignal() != 0) throw Interrupted();
}

std::string systemReason() { return std::strerror(errno); }

}  // namespace oxmtool
