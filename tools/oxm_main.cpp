// oxm: describe, check, export and import clip files.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "commands.h"
#include "help_text.h"
#include "tool_error.h"

namespace {

using namespace oxmtool;

int dispatch(const std::string& command, const Arguments& args) {
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--help") {
            std::fputs(helpText(), stdout);
            return kExitSound;
        }
        if (a == "--version") {
            std::fputs(versionText(), stdout);
            return kExitSound;
        }
    }
    if (command == "info") return runInfo(args);
    if (command == "check") return runCheck(args);
    if (command == "export") return runExport(args);
    if (command == "import") return runImport(args);
    if (command == "demo") return runDemo(args);
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(helpText(), stdout);
        return kExitSound;
    }
    if (command == "--version") {
        std::fputs(versionText(), stdout);
        return kExitSound;
    }
    throw UsageError("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 2) throw UsageError("no command given");
        return dispatch(argv[1], Arguments(argv + 2, argv + argc));
    } catch (const UsageError& e) {
        reportError(std::string(e.what()) + " (oxm --help shows the commands)");
        return kExitUsage;
    } catch (const ToolError& e) {
        reportError(e.what());
        return e.exitCode();
    } catch (const std::bad_alloc&) {
        reportError("out of memory");
        return kExitDamaged;
    } catch (const char* message) {
        // An error the library raised outside any command's own handling.
        reportError(message);
        return kExitDamaged;
    }
}
