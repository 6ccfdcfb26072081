// Arbitrary command lines through the launcher's cutting and block filling.
// The first input byte picks the code page: even, one byte a character; odd,
// every byte from 0x81 to 0xFE opens a two-byte character. The rest, up to a
// zero byte, is the command line.
//
// Checked against independent readings of the same text: the tokens put back
// together with blanks give the command line whenever nothing had to be cut
// off; every token ends inside its buffer and the buffer is zero past it;
// numbers read as strtoll reads them, held at the 32-bit ends; texts arrive
// in their fields with every "*" a blank; and nothing outside the block moves.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "job_block.h"
#include "job_layout.h"
#include "number_token.h"
#include "token_table.h"

namespace {

using namespace oxm::launcher;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "launcher fuzz: %s\n", what);
    std::abort();
}

bool singleByte(unsigned char) { return false; }
bool doubleByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// The tokens as the text holds them, without any limit, for comparison.
std::string rejoin(const TokenTable& table) {
    std::string joined;
    for (size_t i = 0; i < table.count; ++i) {
        if (i > 0) joined += ' ';
        joined += table.tokens[i];
    }
    return joined;
}

// Whether the split needed to drop anything: more than eight tokens, or a
// token of more than 259 bytes (two-byte characters counted whole).
bool needsCutting(const std::string& line, LeadByteQuery isLead) {
    size_t tokens = 1, length = 0;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == ' ') {
            ++tokens;
            length = 0;
            ++i;
            continue;
        }
        const size_t width = isLead(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
        length += width;
        if (length >= kTokenBufferSize) return true;
        i += width;
    }
    return tokens > kMaxTokens;
}

void checkTable(const TokenTable& table) {
    if (table.count < 1 || table.count > kMaxTokens) fail("token count out of range");
    for (size_t i = 0; i < kMaxTokens; ++i) {
        const char* t = table.tokens[i];
        const size_t length = strnlen(t, kTokenBufferSize);
        if (length == kTokenBufferSize) fail("a token fills its buffer with no terminating zero");
        for (size_t j = length; j < kTokenBufferSize; ++j) {
            if (t[j] != 0) fail("a token buffer is not zero past its token");
        }
        if (i >= table.count && length != 0) fail("a token past the count holds text");
    }
}

// "%d" in the C locale, held at the 32-bit ends.
bool referenceNumber(const char* text, int32_t* value) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text) return false;
    *value = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
    return true;
}

void checkNumber(const unsigned char* block, size_t offset, const char* token) {
    int32_t want = 0, got = 0x7357;
    const bool has = referenceNumber(token, &want);
    if (readNumber(token, &got) != has) fail("readNumber disagrees on whether a token holds a number");
    if (has && got != want) fail("readNumber disagrees on a value");
    if (loadLe32(block + offset) != static_cast<uint32_t>(has ? want : 0)) fail("a number field holds the wrong value");
}

void checkText(const unsigned char* block, size_t offset, const char* token) {
    std::string want = token;
    for (char& c : want) {
        if (c == '*') c = ' ';
    }
    if (std::memcmp(block + offset, want.c_str(), want.size() + 1) != 0) fail("a text field differs from its token");
}

void checkBlock(JobMode mode, const TokenTable& original, const unsigned char* block) {
    auto tok = [&](size_t n) { return original.tokens[n - 1]; };
    switch (mode) {
    case JobMode::V:
        checkNumber(block, kViGoNumber0, tok(2));
        checkText(block, kViGoText1, tok(3));
        checkNumber(block, kViGoNumber1, tok(4));
        checkText(block, kViGoText2, tok(5));
        checkNumber(block, kViGoNumber2, tok(6));
        if (original.count >= 7) {
            checkText(block, kViGoText3, tok(7));
        } else if (block[kViGoText3] != 0) {
            fail("the optional text is filled without its token");
        }
        if (loadLe32(block + kViGoLast) != 0) fail("last field not 0");
        break;
    case JobMode::A:
        checkNumber(block, kAGoGoNumber0, tok(2));
        checkText(block, kAGoGoText, tok(3));
        checkNumber(block, kAGoGoNumber1, tok(4));
        checkNumber(block, kAGoGoNumber2, tok(5));
        if (loadLe32(block + kAGoGoLast) != 0) fail("last field not 0");
        break;
    case JobMode::K:
        if (loadLe32(block + kViGoNumber1) != 27 || loadLe32(block + kViGoNumber2) != 27 || block[kViGoText2] != 0) {
            fail("K block wrong");
        }
        break;
    case JobMode::None: break;
    }
}

constexpr size_t kGuard = 64;
constexpr unsigned char kGuardFill = 0xC3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const LeadByteQuery isLead = (data[0] & 1) ? doubleByte : singleByte;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    const std::string line(rest, strnlen(rest, size - 1));

    // The text ends exactly at its zero, so a read past it is caught.
    char* text = static_cast<char*>(std::malloc(line.size() + 1));
    std::memcpy(text, line.c_str(), line.size() + 1);
    TokenTable table;
    std::memset(&table, 0xEE, sizeof table);
    splitCommandLine(text, isLead, &table);
    std::free(text);
    checkTable(table);
    if (!needsCutting(line, isLead) && rejoin(table) != line) fail("the tokens do not make up the command line");

    const JobMode mode = chooseMode(table);
    const size_t bytes = blockSize(mode);
    unsigned char* block = static_cast<unsigned char*>(std::malloc(bytes + 2 * kGuard));
    std::memset(block, kGuardFill, bytes + 2 * kGuard);
    const TokenTable original = table;
    const bool filled = fillJobBlock(mode, table, 0x12345678u, block + kGuard, bytes);
    const bool expected = mode != JobMode::None && table.count >= tokensNeeded(mode);
    if (filled != expected) fail("fillJobBlock filled when it should not, or the other way");
    for (size_t i = 0; i < kGuard; ++i) {
        if (block[i] != kGuardFill || block[kGuard + bytes + i] != kGuardFill) fail("written outside the block");
    }
    if (filled) checkBlock(mode, original, block + kGuard);
    // A block of the wrong size is refused untouched.
    if (mode != JobMode::None) {
        unsigned char small[16];
        std::memset(small, kGuardFill, sizeof small);
        if (fillJobBlock(mode, table, 1, small, sizeof small)) fail("a block of the wrong size was filled");
        for (unsigned char b : small) {
            if (b != kGuardFill) fail("a refused block was written");
        }
    }
    std::free(block);
    return 0;
}
