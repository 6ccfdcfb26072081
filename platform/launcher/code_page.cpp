#include "launcher/code_page.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace oxm {
namespace platform {

#if defined(_WIN32)

bool isSystemLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

#else

// The launcher never leaves the C locale, in which every byte is one
// character.
bool isSystemLeadByte(unsigned char) { return false; }

#endif

}  // namespace platform
}  // namespace oxm
