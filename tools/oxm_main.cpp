// oxm: describe, check, export and import clip files.
#include <cstdio>
#include <new>
#include <string>

#include "byte_stream.h"
#include "commands.h"
#include "help_text.h"
#include "tool_error.h"
#include "tool_system.h"

namespace {

using namespace oxmtool;

// --help and --version anywhere before "--", for any command or none.
int dispatch(const Arguments& words) {
    for (const std::string& a : words) {
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            std::fputs(helpText().c_str(), stdout);
            return kExitSound;
        }
        if (a == "--version") {
            std::fputs(versionText(), stdout);
            return kExitSound;
        }
    }
    if (words.empty()) throw UsageError("no command given");
    if (words[0] == "help") {
        std::fputs(helpText().c_str(), stdout);
        return kExitSound;
    }
    const Command* command = findCommand(words[0]);
    if (command == nullptr) throw UsageError("unknown command '" + words[0] + "'");
    return command->run(Arguments(words.begin() + 1, words.end()));
}

int interruptedStatus() {
    reportError("interrupted; nothing was left half written");
    return 128 + interruptSignal();
}

}  // namespace

int main(int argc, char** argv) {
    useBinaryStandardStreams();
    catchInterrupts();
    try {
        const int status = dispatch(Arguments(argv + 1, argv + argc));
        finishStandardOutput();
        return status;
    } catch (const Interrupted&) {
        return interruptedStatus();
    } catch (const UsageError& e) {
        reportError(std::string(e.what()) + " (oxm --help shows the commands)");
        return kExitUsage;
    } catch (const ToolError& e) {
        // A read or write that a signal cut short reports the signal.
        if (interruptSignal() != 0) return interruptedStatus();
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
