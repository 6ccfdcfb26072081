/*
 * Gives the text after the program name: on Windows the process's own line past its first word and
 * the blanks after it, elsewhere argv[1..] joined by single blanks, which loses any quoting.
 */
#include "launcher/process_command_line.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace oxm {
namespace platform {

std::string joinArguments(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

const char* skipProgramName(const char* commandLine) {
    const unsigned char* at = reinterpret_cast<const unsigned char*>(commandLine);
    // A quoted name runs to the next quote even across blanks; an unclosed quote makes the whole
    // line the name, leaving nothing.
    if (*at == '"') {
        ++at;
        while (*at != 0 && *at != '"') ++at;
        if (*at == '"') ++at;
    } else {
        while (*at > ' ') ++at;
    }
    while (*at != 0 && *at <= ' ') ++at;
    return reinterpret_cast<const char*>(at);
}

std::string processCommandLine(int argc, char** argv) {
#if defined(_WIN32)
    (void)argc;
    (void)argv;
    return skipProgramName(GetCommandLineA());
#else
    return joinArguments(argc, argv);
#endif
}

}  // namespace platform
}  // namespace oxm
