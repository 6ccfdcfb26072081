/*
 * Turns every star of a token into a blank in place, walking from its last byte back to its first.
 */
#include "star_text.h"

#include <cstring>

namespace oxm {
namespace launcher {

char* starsToSpaces(char* token) {
    for (std::size_t i = std::strlen(token); i > 0; --i) {
        if (token[i - 1] == '*') token[i - 1] = ' ';
    }
    return token;
}

}  // namespace launcher
}  // namespace oxm
