// Filling a block straight from tokens: what the launcher's process tests
// cannot see, because a fresh allocation may already be zero.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "job_block.h"
#include "token_table.h"

namespace {

using namespace oxm::launcher;

// Splits with no lead bytes, so every blank separates tokens.
TokenTable tokensOf(const char* line) {
    TokenTable table;
    splitCommandLine(line, [](unsigned char) { return false; }, &table);
    return table;
}

// Reads a little-endian 32-bit value. The top byte is cast first because a promoted int shifted
// left by 24 would overflow for bytes of 0x80 and above.
uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// chooseMode looks only at token 1, which must be exactly "V", "A" or "K". " V" gives an empty
// first token, and "V\t" stays one token because a tab is not a blank.
TEST(JobBlock, ModesAreWholeCaseSensitiveTokens) {
    EXPECT_EQ(JobMode::V, chooseMode(tokensOf("V 1")));
    EXPECT_EQ(JobMode::A, chooseMode(tokensOf("A")));
    EXPECT_EQ(JobMode::K, chooseMode(tokensOf("K")));
    for (const char* line : {"v", "a", "k", "VA", "", " V", "V\t"}) {
        EXPECT_EQ(JobMode::None, chooseMode(tokensOf(line))) << line;
    }
}

// A block that held other bytes before: every field the mode leaves alone
// must come out zero, and the unfilled text at 2060 of a six-token V job too.
TEST(JobBlock, FieldsAModeLeavesAloneAreCleared) {
    // numbers maps an offset to a little-endian value, and texts maps an offset to bytes without a
    // terminator. Every other byte of the block must be zero.
    struct Case {
        const char* line;
        JobMode mode;
        std::vector<std::pair<std::size_t, uint32_t>> numbers;
        std::vector<std::pair<std::size_t, const char*>> texts;
    };
    // In V, token 2 goes to 3084, token 3 to 4, token 4 to 1028, token 5 to 1032 and token 6 to
    // 2056, with module 77 at 0 and stars read as blanks. K writes 27 at 1028 and 2056 whatever
    // else the line holds. In A, "x" and "y" read as 0.
    const std::vector<Case> cases = {
        {"V 3 my*clip 720 out*file 1", JobMode::V,
         {{0, 77}, {1028, 720}, {2056, 1}, {3084, 3}, {3088, 0}},
         {{4, "my clip"}, {1032, "out file"}, {2060, ""}}},
        {"K a b c", JobMode::K,
         {{0, 77}, {1028, 27}, {2056, 27}, {3084, 0}, {3088, 0}},
         {{4, ""}, {1032, ""}, {2060, ""}}},
        {"A x in*put y 20", JobMode::A,
         {{1024, 0}, {1028, 20}, {1032, 0}, {1036, 77}, {1040, 0}},
         {{0, "in put"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TokenTable tokens = tokensOf(c.line);
        std::vector<unsigned char> block(blockSize(c.mode), 0xAA);
        ASSERT_TRUE(fillJobBlock(c.mode, tokens, 77, block.data(), block.size()));
        // expected starts all zero and only the listed fields are written into it, so any 0xAA
        // left in the block fails the comparison.
        std::vector<unsigned char> expected(block.size(), 0);
        for (const auto& n : c.numbers) {
            EXPECT_EQ(n.second, le32(block, n.first)) << "number at " << n.first;
            for (int i = 0; i < 4; ++i) expected[n.first + i] = static_cast<unsigned char>(n.second >> (8 * i));
        }
        for (const auto& t : c.texts) std::memcpy(&expected[t.first], t.second, std::strlen(t.second));
        EXPECT_EQ(expected, block);
    }
}

// Covers too few tokens for the mode, a size that is not blockSize of the mode, and the None mode.
// Each refusal must return false with every byte as it was.
TEST(JobBlock, RefusesWithoutTouchingTheBlock) {
    struct Case {
        const char* line;
        JobMode mode;
        std::size_t size;
    };
    const std::vector<Case> cases = {
        {"V 3 my*clip 720 out*file", JobMode::V, 3092},  // a token short
        {"A 2 in*put 10", JobMode::A, 1044},
        {"V 3 my*clip 720 out*file 1", JobMode::V, 3091},  // block of the wrong size
        {"A 2 in*put 10 20", JobMode::A, 3092},
        {"K", JobMode::K, 1044},
        {"K", JobMode::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TokenTable tokens = tokensOf(c.line);
        // One byte past the stated size is also checked, so a write just beyond the block shows.
        std::vector<unsigned char> block(c.size + 1, 0xAA);
        EXPECT_FALSE(fillJobBlock(c.mode, tokens, 1, block.data(), c.size));
        EXPECT_EQ(std::vector<unsigned char>(c.size + 1, 0xAA), block);
    }
}

// V and K share the 3092-byte layout, while A has its own 1044-byte one. K needs only its mode
// token.
TEST(JobBlock, SizesAndNeedsFollowTheLayouts) {
    EXPECT_EQ(3092u, blockSize(JobMode::V));
    EXPECT_EQ(3092u, blockSize(JobMode::K));
    EXPECT_EQ(1044u, blockSize(JobMode::A));
    EXPECT_EQ(0u, blockSize(JobMode::None));
    EXPECT_EQ(6u, tokensNeeded(JobMode::V));
    EXPECT_EQ(5u, tokensNeeded(JobMode::A));
    EXPECT_EQ(1u, tokensNeeded(JobMode::K));
}

}  // namespace
