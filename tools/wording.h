// Counts in messages: "1 frame", "2 frames".
#ifndef OXM_TOOL_WORDING_H
#define OXM_TOOL_WORDING_H

#include <cstdint>
#include <string>

namespace oxmtool {

inline std::string counted(uint64_t n, const std::string& singular, const std::string& plural = "") {
    return std::to_string(n) + " " + (n == 1 ? singular : plural.empty() ? singular + "s" : plural);
}

}  // namespace oxmtool

#endif
