/*
 * Tests splitCommandLine, which cuts a command line into a fixed TokenTable of at most eight
 * tokens. It splits only at blanks, and a lead byte of a double-byte code page carries the
 * following byte with it. It also tests the platform helpers that join argv into one line and skip
 * the program name of a raw command line. The split helper fills the table with stale bytes
 * beforehand. It then checks that each token is zero-terminated within its slot, that the slot is
 * zero-padded after it, and that unused slots start with zero.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/process_command_line.h"
#include "token_table.h"

namespace {

using oxm::launcher::splitCommandLine;
using oxm::launcher::TokenTable;

// A double-byte code page: lead bytes 0x81-0x9F and 0xE0-0xFC.
bool doubleByteLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// Treats every byte as single-byte, so a blank after 0x81 still separates tokens.
bool noLead(unsigned char) { return false; }

// The text in a heap block of exactly its own size, so that reading past the
// terminating zero shows in the sanitizer build.
std::vector<std::string> split(const std::string& text, oxm::launcher::LeadByteQuery lead) {
    std::unique_ptr<char[]> exact(new char[text.size() + 1]);
    std::memcpy(exact.get(), text.c_str(), text.size() + 1);
    auto table = std::make_unique<TokenTable>();
    // With this fill, any byte splitCommandLine fails to set shows as 0x5A, not as a lucky zero.
    std::memset(table.get(), 0x5A, sizeof *table);  // whatever was there before
    splitCommandLine(exact.get(), lead, table.get());
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < table->count; ++i) {
        const char* token = table->tokens[i];
        // Every token ends inside its buffer, and the rest of the buffer is zero.
        const std::size_t length = strnlen(token, sizeof table->tokens[i]);
        EXPECT_LT(length, sizeof table->tokens[i]);
        for (std::size_t j = length; j < sizeof table->tokens[i]; ++j) EXPECT_EQ(0, token[j]);
        tokens.emplace_back(token, length);
    }
    // Slots past the count must begin with a zero, so they read as empty strings.
    for (std::size_t i = table->count; i < oxm::launcher::kMaxTokens; ++i) EXPECT_EQ(0, table->tokens[i][0]);
    return tokens;
}

struct SplitCase {
    const char* name;
    std::string text;
    oxm::launcher::LeadByteQuery lead;
    std::vector<std::string> tokens;
};

// N blanks always give N+1 tokens: "A  2 " gives four, and "" gives one empty token. A slot holds
// 259 bytes plus its zero, so a 263-byte token keeps its first 259 bytes and the rest up to the
// next blank is dropped. 257 bytes plus a two-byte pair makes exactly 259. With 258 bytes the pair
// would need 260, so it is dropped whole with the "b" after it.
TEST(CommandSplit, CutsAtBlanksOnly) {
    const std::string a259(259, 'a');
    const std::vector<SplitCase> cases = {
        {"empty", "", noLead, {""}},
        {"one token", "V", noLead, {"V"}},
        {"blanks give empty tokens", "A  2 ", noLead, {"A", "", "2", ""}},
        {"leading blank", " K", noLead, {"", "K"}},
        {"only blanks", "   ", noLead, {"", "", "", ""}},
        {"tabs, quotes and controls are ordinary", "a\tb \"c d\" \x01\x7f", noLead, {"a\tb", "\"c", "d\"", "\x01\x7f"}},
        {"eight tokens at most", "1 2 3 4 5 6 7 8 9 10", noLead, {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"the eighth may be empty", "1 2 3 4 5 6 7  9", noLead, {"1", "2", "3", "4", "5", "6", "7", ""}},
        {"259 bytes fit", a259, noLead, {a259}},
        {"longer tokens are cut, the next one is not", a259 + "bcd e", noLead, {a259, "e"}},
        {"a lead byte keeps a blank after it", "\x81 x y", doubleByteLead, {"\x81 x", "y"}},
        {"without lead bytes the same blank separates", "\x81 x y", noLead, {"\x81", "x", "y"}},
        {"a lead byte as the last byte", "ab\x81", doubleByteLead, {"ab\x81"}},
        {"a lone lead byte", "\xE0", doubleByteLead, {"\xE0"}},
        {"a pair fills the last two bytes", std::string(257, 'a') + "\x81\x40", doubleByteLead,
         {std::string(257, 'a') + "\x81\x40"}},
        {"a pair that does not fit is dropped with the rest of the token",
         std::string(258, 'a') + "\x81\x40" "b c", doubleByteLead, {std::string(258, 'a'), "c"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs under its own trace name, so a failure names the case.
        EXPECT_EQ(c.tokens, split(c.text, c.lead));
    }
}

// The program name argv[0] is skipped and the rest are joined with one blank each. An empty
// argument therefore leaves two blanks together: "V", "", "a b", "c" gives "V  a b c".
TEST(CommandLine, JoinsArgumentsWithSingleBlanks) {
    std::vector<std::string> texts = {"oxmrun", "V", "", "a b", "c"};
    std::vector<char*> argv;
    // &t[0] gives the writable char* that argv needs, and texts outlives every use of argv.
    for (std::string& t : texts) argv.push_back(&t[0]);
    EXPECT_EQ("V  a b c", oxm::platform::joinArguments(static_cast<int>(argv.size()), argv.data()));
    EXPECT_EQ("", oxm::platform::joinArguments(1, argv.data()));
}

// A quoted name ends at its closing quote and the rest follows at once, even without a blank. An
// unquoted name ends before blanks, tabs and control bytes, which are skipped. An unterminated
// quote consumes everything. Blanks inside and at the end of the rest are kept.
TEST(CommandLine, SkipsTheProgramNameOfARawCommandLine) {
    using oxm::platform::skipProgramName;
    EXPECT_STREQ("V 1  2 ", skipProgramName("\"C:\\Program Files\\oxmrun.exe\"  V 1  2 "));
    EXPECT_STREQ("K", skipProgramName("oxmrun.exe\t\x01 K"));
    EXPECT_STREQ("", skipProgramName("oxmrun.exe"));
    EXPECT_STREQ("", skipProgramName("\"unterminated name"));
    EXPECT_STREQ("A\"b", skipProgramName("\"x\"A\"b"));
}

}  // namespace
