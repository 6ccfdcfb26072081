// A blank always separates tokens, so a text parameter writes its blanks as
// "*" and they are turned back here.
#ifndef OXMLIB2_LAUNCHER_STAR_TEXT_H
#define OXMLIB2_LAUNCHER_STAR_TEXT_H

namespace oxm {
namespace launcher {

// Replaces, in place, every "*" of the zero-terminated token by a blank and
// returns the token.
char* starsToSpaces(char* token);

}  // namespace launcher
}  // namespace oxm

#endif
