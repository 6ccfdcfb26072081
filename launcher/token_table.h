// The command line cut into tokens: blanks separate, nothing else does.
#ifndef OXMLIB2_LAUNCHER_TOKEN_TABLE_H
#define OXMLIB2_LAUNCHER_TOKEN_TABLE_H

#include <cstddef>
#include <cstdint>

namespace oxm {
namespace launcher {

constexpr std::size_t kMaxTokens = 8;
constexpr std::size_t kTokenBufferSize = 260;  // a token holds at most 259 bytes

struct TokenTable {
    // Zero-filled; every token ends with a zero byte inside its buffer.
    char tokens[kMaxTokens][kTokenBufferSize];
    // Tokens made, at least 1; token n (counted from 1) is tokens[n - 1].
    std::size_t count;
};

// Whether a byte opens a two-byte character in the code page of the text.
using LeadByteQuery = bool (*)(unsigned char byte);

// Cuts a zero-terminated command line at every blank. A lead byte and the
// byte after it stay together as one character. Text past the eighth token
// is dropped, and so is every character of a token past its 259th byte; a
// two-byte character that would not fit whole is dropped too, so no token
// ever ends in half a character.
void splitCommandLine(const char* text, LeadByteQuery isLeadByte, TokenTable* table);

}  // namespace launcher
}  // namespace oxm

#endif
