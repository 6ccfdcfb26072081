// The launcher's command line: on Windows the process's own, on POSIX the
// arguments joined back together.
#ifndef OXMLIB2_PLATFORM_LAUNCHER_PROCESS_COMMAND_LINE_H
#define OXMLIB2_PLATFORM_LAUNCHER_PROCESS_COMMAND_LINE_H

#include <string>

namespace oxm {
namespace platform {

// The text after the program's name: on Windows the rest of the process's
// command line, on POSIX the arguments after argv[0] joined by single blanks.
std::string processCommandLine(int argc, char** argv);

// The arguments after argv[0] joined by single blanks, so that an empty
// argument leaves two blanks in a row.
std::string joinArguments(int argc, char** argv);

// The text after a raw command line's program name (which may be enclosed in
// double quotes) and the bytes from 0x01 to 0x20 after it.
const char* skipProgramName(const char* commandLine);

}  // namespace platform
}  // namespace oxm

#endif
