/*
 * Maps an input's first byte to a file extension and back. Both directions read one list: the
 * family named by OXM_FUZZ_STILL_FAMILY when it names any extension, else the fixed tables, where
 * bytes below kLaterFrom index kFirst and the rest index kLater. A byte that stillExtensionPick
 * returns maps back to the same extension through stillExtension.
 */
#include "still_extensions.h"

#include <strings.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace oxmfuzz {
namespace {

const char* const kFirst[] = {"bmp", "gif", "pcx", "tif", "tga", "iff", "lbm", "vid",
                              "pgm", "ppm", "kps", "iax", "xbm", "spr", "pse", "jpg"};
constexpr size_t kFirstCount = sizeof kFirst / sizeof kFirst[0];
const char* const kLater[] = {"png"};
constexpr size_t kLaterCount = sizeof kLater / sizeof kLater[0];
constexpr unsigned kLaterFrom = 0xE0;

const std::vector<std::string>& family() {
    // Built once, on first use, and kept for the process, so a later change to the variable is not
    // seen. Empty items are dropped: ",bmp,," gives just "bmp", and an unset or empty variable
    // gives an empty list.
    static const std::vector<std::string> chosen = [] {
        std::vector<std::string> list;
        const char* text = std::getenv("OXM_FUZZ_STILL_FAMILY");
        std::string word;
        for (const char* at = text != nullptr ? text : ""; ; ++at) {
            if (*at == ',' || *at == '\0') {
                if (!word.empty()) list.push_back(word);
                word.clear();
                if (*at == '\0') break;
            } else {
                word += *at;
            }
        }
        return list;
    }();
    return chosen;
}

}  // namespace

const char* stillExtension(uint8_t pick) {
    const std::vector<std::string>& only = family();
    // With a family of two, byte 5 picks the second. With none, 0xE3 picks kLater[(0xE3 - 0xE0) %
    // 1], "png", and 20 picks kFirst[20 % 16], "tga".
    if (!only.empty()) return only[pick % only.size()].c_str();
    if (pick >= kLaterFrom) return kLater[(pick - kLaterFrom) % kLaterCount];
    return kFirst[pick % kFirstCount];
}

int stillExtensionPick(const char* extension) {
    const std::vector<std::string>& only = family();
    if (!only.empty()) {
        for (size_t i = 0; i < only.size(); ++i) {
            if (::strcasecmp(extension, only[i].c_str()) == 0) return static_cast<int>(i);
        }
        return -1;
    }
    for (size_t i = 0; i < kFirstCount; ++i) {
        if (::strcasecmp(extension, kFirst[i]) == 0) return static_cast<int>(i);
    }
    for (size_t i = 0; i < kLaterCount; ++i) {
        if (::strcasecmp(extension, kLater[i]) == 0) return static_cast<int>(kLaterFrom + i);
    }
    return -1;
}

}  // namespace oxmfuzz
