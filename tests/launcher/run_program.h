// Runs a program with exactly the arguments and environment given, and
// reports how it ended and what it wrote on standard error.
#ifndef OXMLIB2_TESTS_LAUNCHER_RUN_PROGRAM_H
#define OXMLIB2_TESTS_LAUNCHER_RUN_PROGRAM_H

#include <string>
#include <vector>

namespace oxmtest {

struct ProgramEnd {
    bool exited = false;  // false: killed by a signal, or never started
    int exitCode = -1;
    std::string standardError;
};

// `arguments` follow the program's own name. `environment` holds NAME=value
// entries; the sanitizer settings of this process are passed on as well.
ProgramEnd runProgram(const std::string& path, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, const std::string& errorFile);

}  // namespace oxmtest

#endif
