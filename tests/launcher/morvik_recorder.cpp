// A libMorvik.so for tests: every block it receives is appended, with the
// entry point that received it, to the file named by OXM_MORVIK_RECORD.
// Record: one byte 'V' (viGo) or 'A' (aGoGo), then the block's bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "morvik.h"

namespace {

void record(char entry, const void* block, std::size_t size) {
    const char* path = std::getenv("OXM_MORVIK_RECORD");
    if (path == nullptr) return;
    // Copied first, so that a block smaller than its layout shows as an
    // overread in the sanitizer build.
    std::vector<unsigned char> bytes(size);
    std::memcpy(bytes.data(), block, size);
    std::FILE* out = std::fopen(path, "ab");
    if (out == nullptr) return;
    std::fputc(entry, out);
    std::fwrite(bytes.data(), 1, size, out);
    std::fclose(out);
}

}  // namespace

extern "C" MORVIK_API void viGo(void* block) { record('V', block, 3092); }
extern "C" MORVIK_API void aGoGo(void* block) { record('A', block, 1044); }
