// The text of `oxm --help`. The manual page oxm.1 is written beside it and
// a test keeps the two naming the same commands and options.
#ifndef OXM_TOOL_HELP_TEXT_H
#define OXM_TOOL_HELP_TEXT_H

namespace oxmtool {

const char* helpText();
const char* versionText();

}  // namespace oxmtool

#endif
