/*
 * Gives the library's last error text, or the fallback when that text is empty.
 */
#include "frame_reader.h"

namespace oxmgst {

std::string libraryReason(const char* fallback) {
    const char* text = OxmLib_LastError();
    return (text && *text) ? std::string(text) : std::string(fallback);
}

}  // namespace oxmgst
