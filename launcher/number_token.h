// Numeric tokens are read as the C format "%d" reads them.
#ifndef OXMLIB2_LAUNCHER_NUMBER_TOKEN_H
#define OXMLIB2_LAUNCHER_NUMBER_TOKEN_H

#include <cstdint>

namespace oxm {
namespace launcher {

// Optional leading white space, an optional sign, then decimal digits;
// whatever follows the digits is ignored. False when no digit comes, and
// *value is left alone. A value beyond the 32-bit range is held at the
// nearest end of it, where "%d" itself promises nothing.
bool readNumber(const char* text, int32_t* value);

}  // namespace launcher
}  // namespace oxm

#endif
