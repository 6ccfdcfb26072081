// The text of `oxm --help`, made from the command table. The manual page
// oxm.1 is written beside it and a test keeps the two naming the same
// commands and options.
#ifndef OXM_TOOL_HELP_TEXT_H
#define OXM_TOOL_HELP_TEXT_H

#include <string>

namespace oxmtool {

std::string helpText();
const char* versionText();

}  // namespace oxmtool

#endif
