// Writes the seed corpus of the still fuzz target: every tool-made image of
// the still tests (see tests/still/fixtures/make_fixtures.sh) whose extension
// the target can pick, as that pick byte followed by the file. A JPEG
// fixture goes in twice: under its own name's pick and under "bmp", where
// the decoder rather than the name decides.
#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "still_extensions.h"

namespace {

bool writeSeed(const std::string& dir, const std::string& name, int pick, const std::vector<char>& bytes) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.put(static_cast<char>(pick));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_still_load_seeds DIR\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string fixtures = OXM_STILL_FIXTURES;
    DIR* dir = ::opendir(fixtures.c_str());
    if (dir == nullptr) return 1;
    int written = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0) continue;
        std::string extension = name.substr(dot + 1);
        if (extension == "dat") extension = "jpg";  // a JPEG under no image name
        const int pick = oxmfuzz::stillExtensionPick(extension.c_str());
        if (pick < 0) continue;
        std::ifstream in(fixtures + "/" + name, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!writeSeed(out, name, pick, bytes)) return 1;
        if (extension == "jpg" && !writeSeed(out, name + ".as-bmp", oxmfuzz::stillExtensionPick("bmp"), bytes)) {
            return 1;
        }
        ++written;
    }
    ::closedir(dir);
    return written > 0 ? 0 : 1;
}
