// The test helpers that need nothing of the system: whole-file reads and
// writes through the standard library and the library's raised messages.
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "temp_dir.h"

namespace oxmtest {

std::vector<uint8_t> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string messageRaisedBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const char* message) {
        return message;
    }
    return "";
}

}  // namespace oxmtest
