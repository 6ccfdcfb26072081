// Stands in for Morvik where the real library is not at hand: it checks the
// block of a job and reports the job in one line on standard error.
#include "morvik.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "job_layout.h"

namespace {

using namespace oxm::launcher;

int32_t numberAt(const unsigned char* block, std::size_t offset) {
    return static_cast<int32_t>(loadLe32(block + offset));
}

bool textTerminated(const unsigned char* block, std::size_t offset) {
    return std::memchr(block + offset, 0, kTextFieldSize) != nullptr;
}

// Quoted, with bytes that would break the line or the quoting escaped.
std::string quotedText(const unsigned char* block, std::size_t offset) {
    std::string out = "\"";
    for (const unsigned char* at = block + offset; *at != 0; ++at) {
        if (*at < 0x20 || *at >= 0x7f || *at == '"' || *at == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", *at);
            out += escaped;
        } else {
            out += static_cast<char>(*at);
        }
    }
    return out + "\"";
}

void reportRejected(const char* entry, const char* why) {
    std::fprintf(stderr, "Morvik %s: rejected block: %s\n", entry, why);
}

// Mode "K" fixes every field but the module; a "V" job with the same values
// is the same job.
bool looksLikeKeyJob(const unsigned char* block) {
    return numberAt(block, kViGoNumber1) == kKeyModeNumber &&
           numberAt(block, kViGoNumber2) == kKeyModeNumber && numberAt(block, kViGoNumber0) == 0 &&
           block[kViGoText1] == 0 && block[kViGoText2] == 0 && block[kViGoText3] == 0;
}

}  // namespace

extern "C" MORVIK_API void viGo(void* param) {
    const unsigned char* block = static_cast<const unsigned char*>(param);
    if (block == nullptr) return reportRejected("viGo", "no block");
    if (loadLe32(block + kViGoModule) == 0) return reportRejected("viGo", "no module");
    if (loadLe32(block + kViGoLast) != 0) return reportRejected("viGo", "last field not 0");
    for (std::size_t offset : {kViGoText1, kViGoText2, kViGoText3}) {
        if (!textTerminated(block, offset)) return reportRejected("viGo", "text not terminated");
    }
    std::fprintf(stderr, "Morvik viGo: mode %s module %u numbers %d %d %d texts %s %s %s\n",
                 looksLikeKeyJob(block) ? "K" : "V", loadLe32(block + kViGoModule),
                 numberAt(block, kViGoNumber0), numberAt(block, kViGoNumber1),
                 numberAt(block, kViGoNumber2), quotedText(block, kViGoText1).c_str(),
                 quotedText(block, kViGoText2).c_str(), quotedText(block, kViGoText3).c_str());
}

extern "C" MORVIK_API void aGoGo(void* param) {
    const unsigned char* block = static_cast<const unsigned char*>(param);
    if (block == nullptr) return reportRejected("aGoGo", "no block");
    if (loadLe32(block + kAGoGoModule) == 0) return reportRejected("aGoGo", "no module");
    if (loadLe32(block + kAGoGoLast) != 0) return reportRejected("aGoGo", "last field not 0");
    if (!textTerminated(block, kAGoGoText)) return reportRejected("aGoGo", "text not terminated");
    std::fprintf(stderr, "Morvik aGoGo: mode A module %u numbers %d %d %d text %s\n",
                 loadLe32(block + kAGoGoModule), numberAt(block, kAGoGoNumber0),
                 numberAt(block, kAGoGoNumber1), numberAt(block, kAGoGoNumber2),
                 quotedText(block, kAGoGoText).c_str());
}
