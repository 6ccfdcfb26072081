#include "token_table.h"

#include <cstring>

namespace oxm {
namespace launcher {

void splitCommandLine(const char* text, LeadByteQuery isLeadByte, TokenTable* table) {
    std::memset(table, 0, sizeof *table);
    table->count = 1;
    std::size_t length = 0;  // bytes in the current token
    bool tokenFull = false;  // once a character is dropped, the rest of the token goes too
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
    while (*at != 0) {
        if (*at == ' ') {
            ++at;
            if (table->count == kMaxTokens) return;
            ++table->count;
            length = 0;
            tokenFull = false;
            continue;
        }
        // A lead byte right before the terminating zero stands alone.
        const std::size_t width = (isLeadByte(*at) && at[1] != 0) ? 2 : 1;
        if (!tokenFull && length + width < kTokenBufferSize) {
            std::memcpy(&table->tokens[table->count - 1][length], at, width);
            length += width;
        } else {
            tokenFull = true;
        }
        at += width;
    }
}

}  // namespace launcher
}  // namespace oxm
