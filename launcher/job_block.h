// From tokens to the parameter block of one job.
#ifndef OXMLIB2_LAUNCHER_JOB_BLOCK_H
#define OXMLIB2_LAUNCHER_JOB_BLOCK_H

#include <cstddef>
#include <cstdint>

#include "token_table.h"

namespace oxm {
namespace launcher {

enum class JobMode : uint8_t {
    None,  // token 1 names no mode: no job
    V,     // viGo with the numbers and texts of tokens 2 to 7
    A,     // aGoGo with the numbers and text of tokens 2 to 5
    K,     // viGo with fixed values
};

// Token 1 as a whole, case-sensitive: "V", then "A", then "K".
JobMode chooseMode(const TokenTable& tokens);

// Tokens a mode needs, counting token 1; a shorter command line runs no job.
std::size_t tokensNeeded(JobMode mode);

// Bytes of the mode's block; 0 for JobMode::None.
std::size_t blockSize(JobMode mode);

// Clears `block` and fills it for `mode` from the tokens, with `moduleId` in
// the module field. Text tokens pass through starsToSpaces on their way, in
// place. False, with `block` untouched, when the mode is None, the block is
// not the mode's size or there are fewer tokens than the mode needs.
bool fillJobBlock(JobMode mode, TokenTable& tokens, uint32_t moduleId, unsigned char* block,
                  std::size_t size);

}  // namespace launcher
}  // namespace oxm

#endif
