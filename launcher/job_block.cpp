#include "job_block.h"

#include <cstring>

#include "job_layout.h"
#include "number_token.h"
#include "star_text.h"

namespace oxm {
namespace launcher {

namespace {

// Token n counted from 1, as the blocks' description counts them.
char* token(TokenTable& tokens, std::size_t n) { return tokens.tokens[n - 1]; }

void putText(unsigned char* block, std::size_t offset, char* text) {
    starsToSpaces(text);
    // A token buffer is far smaller than the field, so a whole token always
    // fits with its terminating zero.
    static_assert(kTokenBufferSize <= kTextFieldSize, "a token must fit a text field");
    const std::size_t length = strnlen(text, kTokenBufferSize - 1);
    std::memcpy(block + offset, text, length);
    block[offset + length] = 0;
}

// A token with no number leaves the cleared field at 0.
void putNumber(unsigned char* block, std::size_t offset, const char* text) {
    int32_t value = 0;
    if (readNumber(text, &value)) storeLe32(block + offset, static_cast<uint32_t>(value));
}

enum class FieldKind : uint8_t { Number, Text };

// Which token goes into which field, counting tokens from 1.
struct TokenField {
    std::size_t token;
    FieldKind kind;
    std::size_t offset;
};

constexpr TokenField kVFields[] = {
    {2, FieldKind::Number, kViGoNumber0}, {3, FieldKind::Text, kViGoText1},
    {4, FieldKind::Number, kViGoNumber1}, {5, FieldKind::Text, kViGoText2},
    {6, FieldKind::Number, kViGoNumber2}, {7, FieldKind::Text, kViGoText3},  // token 7 is optional
};

constexpr TokenField kAFields[] = {
    {2, FieldKind::Number, kAGoGoNumber0}, {3, FieldKind::Text, kAGoGoText},
    {4, FieldKind::Number, kAGoGoNumber1}, {5, FieldKind::Number, kAGoGoNumber2},
};

// Fields whose token was never made stay cleared.
template <std::size_t N>
void fillFromTokens(const TokenField (&fields)[N], TokenTable& tokens, unsigned char* block) {
    for (const TokenField& field : fields) {
        if (field.token > tokens.count) continue;
        if (field.kind == FieldKind::Number) {
            putNumber(block, field.offset, token(tokens, field.token));
        } else {
            putText(block, field.offset, token(tokens, field.token));
        }
    }
}

void fillK(uint32_t moduleId, unsigned char* block) {
    storeLe32(block + kViGoModule, moduleId);
    storeLe32(block + kViGoNumber1, static_cast<uint32_t>(kKeyModeNumber));
    storeLe32(block + kViGoNumber2, static_cast<uint32_t>(kKeyModeNumber));
    block[kViGoText2] = 0;
}

}  // namespace

JobMode chooseMode(const TokenTable& tokens) {
    const char* first = tokens.tokens[0];
    if (std::strcmp(first, "V") == 0) return JobMode::V;
    if (std::strcmp(first, "A") == 0) return JobMode::A;
    if (std::strcmp(first, "K") == 0) return JobMode::K;
    return JobMode::None;
}

std::size_t tokensNeeded(JobMode mode) {
    switch (mode) {
    case JobMode::V: return 6;
    case JobMode::A: return 5;
    case JobMode::K: return 1;
    case JobMode::None: break;
    }
    return 0;
}

std::size_t blockSize(JobMode mode) {
    switch (mode) {
    case JobMode::V:
    case JobMode::K: return kViGoBlockSize;
    case JobMode::A: return kAGoGoBlockSize;
    case JobMode::None: break;
    }
    return 0;
}

bool fillJobBlock(JobMode mode, TokenTable& tokens, uint32_t moduleId, unsigned char* block,
                  std::size_t size) {
    if (mode == JobMode::None || size != blockSize(mode) || tokens.count < tokensNeeded(mode) ||
        tokens.count > kMaxTokens) {
        return false;
    }
    // Clearing also sets the last field of either block to 0.
    std::memset(block, 0, size);
    switch (mode) {
    case JobMode::V:
        storeLe32(block + kViGoModule, moduleId);
        fillFromTokens(kVFields, tokens, block);
        break;
    case JobMode::A:
        storeLe32(block + kAGoGoModule, moduleId);
        fillFromTokens(kAFields, tokens, block);
        break;
    case JobMode::K: fillK(moduleId, block); break;
    case JobMode::None: break;
    }
    return true;
}

}  // namespace launcher
}  // namespace oxm
