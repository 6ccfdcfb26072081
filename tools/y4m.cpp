/*
 * Reads and writes YUV4MPEG2 stream headers. parseY4mHeader turns one header line into a
 * Y4mHeader, and formatY4mHeader writes one back. frameBytes sizes a frame's three planes from the
 * width, height and colour tag. Errors are std::runtime_error messages without a file name, and
 * requirePrintableHeader gives the stream offset of a bad byte.
 */
#include "y4m.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "base/checked_size.h"
#include "command_line.h"

namespace oxmtool {

namespace {

// A colon is required; both sides go through parseUnsigned, so "30000:1001" gives 30000 and 1001.
bool parseRatio(const std::string& text, uint32_t* numerator, uint32_t* denominator) {
    const size_t colon = text.find(':');
    return colon != std::string::npos && parseUnsigned(text.substr(0, colon), numerator) &&
           parseUnsigned(text.substr(colon + 1), denominator);
}

}  // namespace

// Example: 720 x 486 in 420 gives a luma plane of 349920 bytes and two 360 x 243 chroma planes of
// 87480 bytes each, 524880 in all. An unknown colour tag also yields 0.
uint64_t Y4mHeader::frameBytes() const {
    // Luma plus two chroma planes of chromaWidth x chromaHeight; 0 on overflow.
    uint64_t chromaHeight = height;
    if (colour == "mono") {
        chromaHeight = 0;
    } else if (colour == "420jpeg" || colour == "420paldv" || colour == "420mpeg2" || colour == "420") {
        // Odd heights round up: 487 lines give 244 chroma lines.
        chromaHeight = (uint64_t{height} + 1) / 2;
    } else if (colour != "422" && colour != "444") {
        return 0;
    }
    const uint64_t chromaWidth = colour == "444" ? width : (uint64_t{width} + 1) / 2;
    uint64_t luma = 0, chroma = 0, both = 0, total = 0;
    if (!oxm::checkedMultiply(width, height, &luma) || !oxm::checkedMultiply(chromaWidth, chromaHeight, &chroma) ||
        !oxm::checkedMultiply(chroma, 2, &both) || !oxm::checkedAdd(luma, both, &total)) {
        return 0;
    }
    return total;
}

std::string formatY4mHeader(const Y4mHeader& header) {
    std::ostringstream out;
    out << "YUV4MPEG2 W" << header.width << " H" << header.height << " F" << header.rateNumerator << ':'
        << header.rateDenominator;
    if (header.interlace != '?') out << " I" << header.interlace;
    out << " A" << header.aspectNumerator << ':' << header.aspectDenominator << " C" << header.colour;
    if (header.limitedRange) out << " XCOLORRANGE=LIMITED";
    out << '\n';
    return out.str();
}

// The space after the magic is required, and a string shorter than ten bytes never matches.
bool looksLikeY4m(const std::string& firstBytes) { return firstBytes.compare(0, 10, "YUV4MPEG2 ") == 0; }

void requirePrintableHeader(const std::string& line, uint64_t lineStart) {
    // Stops at the first byte outside 0x20 to 0x7E: a tab at index 3 of a line starting at offset
    // 100 is reported as byte 103, 0x09.
    for (size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte >= 0x20 && byte <= 0x7E) continue;
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", byte);
        throw std::runtime_error("byte " + std::to_string(lineStart + i) + " of the stream, in a header line, is " +
                                 hex + ", not printable ASCII");
    }
}

Y4mHeader parseY4mHeader(const std::string& line) {
    static const std::string kMagic = "YUV4MPEG2";
    if (line.compare(0, kMagic.size(), kMagic) != 0) throw std::runtime_error("not a YUV4MPEG2 stream");
    Y4mHeader header;
    // Words are split on whitespace after the magic, and each word's first letter selects its
    // field; a later word for the same field overwrites an earlier one.
    std::istringstream words(line.substr(kMagic.size()));
    std::string word;
    while (words >> word) {
        // Extraction never yields an empty word, so word[0] and substr(1) stay in range.
        const std::string rest = word.substr(1);
        bool ok = true;
        switch (word[0]) {
            case 'W': ok = parseUnsigned(rest, &header.width); break;
            case 'H': ok = parseUnsigned(rest, &header.height); break;
            case 'F': ok = parseRatio(rest, &header.rateNumerator, &header.rateDenominator); break;
            case 'A': ok = parseRatio(rest, &header.aspectNumerator, &header.aspectDenominator); break;
            case 'I':
                ok = rest.size() == 1 && std::string("ptbm?").find(rest[0]) != std::string::npos;
                if (ok) header.interlace = rest[0];
                break;
            // The colour tag is not checked here; frameBytes returns 0 for one it does not know.
            case 'C': header.colour = rest; break;
            case 'X':
                if (rest == "COLORRANGE=LIMITED") header.limitedRange = true;
                break;  // other extensions carry nothing a clip can hold
            default: ok = false; break;
        }
        if (!ok) throw std::runtime_error("bad YUV4MPEG2 header field '" + word + "'");
    }
    // Width, height and rate must appear; aspect, interlace and colour may be left out.
    if (header.width == 0 || header.height == 0) throw std::runtime_error("YUV4MPEG2 header without a size");
    if (header.rateNumerator == 0 || header.rateDenominator == 0) {
        throw std::runtime_error("YUV4MPEG2 header without a frame rate");
    }
    return header;
}

}  // namespace oxmtool
