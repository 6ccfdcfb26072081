// YUV4MPEG2 stream headers: "YUV4MPEG2 W720 H486 F30000:1001 Ib A10:11 C422",
// then each frame as "FRAME\n" and its planes.
#ifndef OXM_TOOL_Y4M_H
#define OXM_TOOL_Y4M_H

#include <cstdint>
#include <string>

namespace oxmtool {

struct Y4mHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rateNumerator = 0;
    uint32_t rateDenominator = 0;
    char interlace = '?';          // 'p', 't', 'b', 'm', or '?' when not given
    uint32_t aspectNumerator = 0;  // 0:0 unknown
    uint32_t aspectDenominator = 0;
    std::string colour = "420jpeg";  // the C tag; "420jpeg" when not given
    bool limitedRange = false;       // XCOLORRANGE=LIMITED: studio-range levels

    // Bytes of one frame's planes, 0 for a colour form the tool does not know.
    uint64_t frameBytes() const;
};

// The header line, newline included.
std::string formatY4mHeader(const Y4mHeader& header);

// Parses a header line (without its newline). Throws std::runtime_error with
// the reason when it is not a YUV4MPEG2 header. "I?" (order not given) reads
// as '?'.
Y4mHeader parseY4mHeader(const std::string& line);

// Throws std::runtime_error naming the first byte of a header line that is
// not printable ASCII (a NUL, a control byte, a byte above 0x7E) and its
// place in the stream: `lineStart` is where the line begins.
void requirePrintableHeader(const std::string& line, uint64_t lineStart);

// The stream's first bytes say YUV4MPEG2.
bool looksLikeY4m(const std::string& firstBytes);

constexpr const char* kY4mFrameMarker = "FRAME\n";

}  // namespace oxmtool

#endif
