// Writes the seed corpus of the launcher fuzz target: the command lines of
// the launcher's documented cases, each after a code-page byte (0: one byte a
// character), and a few in the two-byte code page.
#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Seed {
    const char* name;
    char codePage;
    const char* line;
};

const Seed kSeeds[] = {
    {"video", 0, "V 3 my*clip 720 out*file 1"},
    {"video-seventh", 0, "V 3 my*clip 720 out*file 1 c"},
    {"audio", 0, "A 2 in*put 10 20"},
    {"key", 0, "K"},
    {"key-rest", 0, "K 5 a*b 6 c 7 d e"},
    {"lower-v", 0, "v 3 my*clip 720 out*file 1"},
    {"empty-token-2", 0, "A  2 x 10 20"},
    {"digits-letters", 0, "V -7 t 12ab u +0009"},
    {"space-before-number", 0, "A \t42 x -2147483648 2147483647"},
    {"beyond-32-bits", 0, "A 99999999999 x -99999999999 2147483648"},
    {"tab-quote", 0, "A 1 a\tb\"c* 0 0"},
    {"leading-blank", 0, " K"},
    {"empty", 0, ""},
    {"nine-tokens", 0, "V 1 2 3 4 5 6 7 8"},
    {"two-byte-text", 1, "A 1 \x82\xA0*\x82\xA2 2 3"},
    {"two-byte-last", 1, "V 3 a 4 b 5 c\x81"},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_launcher_split_seeds DIR\n");
        return 2;
    }
    for (const Seed& s : kSeeds) {
        std::ofstream out(std::string(argv[1]) + "/" + s.name, std::ios::binary);
        out.put(s.codePage);
        out << s.line;
        if (!out) return 1;
    }
    // A token longer than its buffer.
    std::ofstream out(std::string(argv[1]) + "/long-text", std::ios::binary);
    out.put(0);
    out << "A 1 " << std::string(300, 'x') << " 2 3";
    return out ? 0 : 1;
}
