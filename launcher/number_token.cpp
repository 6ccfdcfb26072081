#include "number_token.h"

namespace oxm {
namespace launcher {

namespace {

// The white space of "%d" in the C locale.
bool isFormatSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool readNumber(const char* text, int32_t* value) {
    while (isFormatSpace(*text)) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    if (!isDigit(*text)) return false;
    // Magnitudes up to 2^31 are exact; beyond that the value is held there.
    constexpr int64_t kLimit = int64_t{1} << 31;
    int64_t magnitude = 0;
    for (; isDigit(*text); ++text) {
        if (magnitude < kLimit) magnitude = magnitude * 10 + (*text - '0');
    }
    if (magnitude > kLimit) magnitude = kLimit;
    int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT32_MAX) signedValue = INT32_MAX;
    *value = static_cast<int32_t>(signedValue);
    return true;
}

}  // namespace launcher
}  // namespace oxm
