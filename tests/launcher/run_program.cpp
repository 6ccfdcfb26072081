/*
 * Spawns the program with posix_spawn, sends its standard error to errorFile, waits for it to end,
 * and reads that file back into the result. Arguments and environment become null-terminated
 * pointer arrays into local string vectors, so those vectors must outlive the spawn.
 */
#include "run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace oxmtest {

namespace {

// The pointers point into the strings' own storage, so texts must stay alive and unchanged while
// the array is used; the trailing null ends the list for the spawned exec.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ProgramEnd runProgram(const std::string& path, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, const std::string& errorFile) {
    std::vector<std::string> argvTexts{path};
    argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envTexts = environment;
    // Only the sanitizer settings of this process are added, so a sanitized child reports the same
    // way and inherits nothing else.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) envTexts.push_back(std::string(name) + "=" + value);
    }
    std::vector<char*> argv = pointersTo(argvTexts);
    std::vector<char*> envp = pointersTo(envTexts);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptor 2 is opened on errorFile, truncated, so the read at the end sees only
    // this run's output.
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ProgramEnd end;
    pid_t child = 0;
    const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn or wait returns the default ProgramEnd: exited false, exitCode -1 and empty
    // standardError.
    if (spawned != 0) return end;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return end;
    end.exited = WIFEXITED(status);
    // A child ended by a signal is reported with exitCode -1.
    end.exitCode = end.exited ? WEXITSTATUS(status) : -1;
    std::ifstream in(errorFile, std::ios::binary);
    end.standardError.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return end;
}

}  // namespace oxmtest
