// The tool's commands. Each takes the words after its name and returns the
// exit status; failures are thrown as ToolError or UsageError.
#ifndef OXM_TOOL_COMMANDS_H
#define OXM_TOOL_COMMANDS_H

#include <string>
#include <vector>

#include "command_line.h"

namespace oxmtool {

using Arguments = std::vector<std::string>;

int runInfo(const Arguments& args);
int runCheck(const Arguments& args);
int runExport(const Arguments& args);
int runImport(const Arguments& args);
int runDemo(const Arguments& args);

// Each command's option table: what it parses and what --help says of it.
const std::vector<OptionDef>& infoOptions();
const std::vector<OptionDef>& checkOptions();
const std::vector<OptionDef>& exportOptions();
const std::vector<OptionDef>& importOptions();
const std::vector<OptionDef>& demoOptions();

// One row per command: dispatch and --help both read the table.
struct Command {
    const char* name;
    int (*run)(const Arguments& args);
    const std::vector<OptionDef>& (*options)();
    const char* usage;    // its usage lines, as --help shows them
    const char* summary;  // what it does, in prose; its options explain themselves
};

const std::vector<Command>& commandTable();
// The command named `name`, or null.
const Command* findCommand(const std::string& name);

// The message of a failure on stderr: "oxm: TEXT".
void reportError(const std::string& text);

}  // namespace oxmtool

#endif
