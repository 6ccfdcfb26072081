/*
 * Prints one error line to standard error, with the tool's prefix.
 */
#include <cstdio>

#include "commands.h"

namespace oxmtool {

void reportError(const std::string& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "oxm: %s\n", text.c_str());
}

}  // namespace oxmtool
